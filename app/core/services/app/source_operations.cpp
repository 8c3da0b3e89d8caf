/*
 * Most calls here go straight to a collaborator held by the core; the logic of its own is in the
 * add path. The add entries prepare a duplicate lookup and a closure that does the load, and
 * runAdd chains them: lookup result, source limit, the load, then the removal of demos the new
 * source replaces. Checks that fail throw inside a continuation, so callers see them as failed
 * futures. No state is kept besides the reference to the core, so each answer reflects the session
 * at the moment of the call.
 */
#include "core/services/app/source_operations.h"

#include "core/services/app/app_core.h"
#include "core/services/app/data_reset.h"
#include "core/services/app/demo_source.h"
#include "core/services/app/source_duplicates.h"
#include "core/services/app/source_editing.h"
#include "core/services/app/source_maintenance.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_refresh.h"
#include "core/services/app/source_registry.h"
#include "core/services/app/source_switching.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/extra_lists.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <algorithm>

namespace oxlen {

SourceOperations::SourceOperations(AppCore& core) : core_(core) {}

// ---- Adding sources ----

std::optional<SourceAddBlock> SourceOperations::sourceAddBlock() const {
    // Without an active source no limit applies, whatever the saved list holds.
    if (!core_.session().profile()) return std::nullopt;
    const QList<PlaylistProfile> saved = profiles();
    const auto real =
        std::count_if(saved.begin(), saved.end(), [](const PlaylistProfile& p) { return !isDemoSource(p); });
    // Demos are left out of the count. Four real sources and two demos give real = 4 and the add
    // may go on; with five real ones the next add is blocked.
    if (real > 4) return SourceAddBlock::limit;
    return std::nullopt;
}

// Turns the answer into an exception. runAdd calls it inside a continuation, so the caller gets a
// failed future and not a throw from the add call.
void SourceOperations::ensureCanAddSource() const {
    if (const std::optional<SourceAddBlock> block = sourceAddBlock()) throw SourceAddBlockedException(*block);
}

// `add` is a closure rather than a started future, because the load must not begin before both
// checks have passed.
QFuture<void> SourceOperations::runAdd(QFuture<DuplicateSource> duplicate, std::function<QFuture<bool>()> add) {
    // Duplicate first, then the limit: a duplicate is reported even when the limit is reached.
    QFuture<bool> added = thenOn(duplicate, &core_, [this, add = std::move(add)](QFuture<DuplicateSource> f) {
        // result() also rethrows a failure of the lookup itself, so an add whose duplicate check
        // failed stops here too.
        if (const DuplicateSource found = f.result()) throw *found;
        // Counted only now, after the asynchronous lookup, so sources saved in the meantime are
        // included.
        ensureCanAddSource();
        return core_.runSourceOperation(add);
    });
    return thenOn(added, &core_, [this](QFuture<bool> f) {
        // False means the add was cancelled or superseded: the demos then stay. A failed add
        // throws from result() and skips the removal as well.
        if (f.result()) return removeReplacedDemos();
        return doneFuture();
    });
}

QFuture<void> SourceOperations::addXtream(const QString& name, const QString& server, const QString& username,
                                          const QString& password, bool allowDuplicate) {
    QFuture<DuplicateSource> duplicate = readyFuture(DuplicateSource{});
    // The empty DuplicateSource set above means that nothing was found. It stays in place when the
    // caller accepts duplicates or when no source is active, and runAdd then goes straight to the
    // limit.
    if (!allowDuplicate && core_.session().profile())
        duplicate = core_.duplicates().findDuplicateXtream(profiles(), server, username, password);
    // The texts are captured by value: the closure runs after this call has returned, when the
    // caller's references may be gone.
    return runAdd(duplicate, [this, name, server, username, password] {
        return core_.onboarding().addXtream(name, server, username, password);
    });
}

QFuture<void> SourceOperations::addM3uUrl(const QString& name, const QString& url, bool allowDuplicate) {
    QFuture<DuplicateSource> duplicate = readyFuture(DuplicateSource{});
    if (!allowDuplicate && core_.session().profile())
        duplicate = core_.duplicates().findDuplicateM3uUrl(profiles(), url);
    return runAdd(duplicate, [this, name, url] { return core_.onboarding().addM3uUrl(name, url); });
}

QFuture<void> SourceOperations::addM3uFile(const QByteArray& bytes, const QString& name) {
    // Even without a lookup the file goes through runAdd, so that the source limit and the removal
    // of replaced demos apply to it too.
    return runAdd(readyFuture(DuplicateSource{}),
                  [this, bytes, name] { return core_.onboarding().addM3uFile(bytes, name); });
}

QFuture<void> SourceOperations::addStb(const QString& name, const QString& portal, const QString& mac,
                                       bool allowDuplicate) {
    QFuture<DuplicateSource> duplicate = readyFuture(DuplicateSource{});
    if (!allowDuplicate && core_.session().profile())
        duplicate = core_.duplicates().findDuplicateStb(profiles(), portal, mac);
    return runAdd(duplicate, [this, name, portal, mac] { return core_.onboarding().addStb(name, portal, mac); });
}

bool SourceOperations::cancelSourceAdd() {
    return core_.onboarding().cancelSourceAdd();
}

bool SourceOperations::canCancelSourceAdd() {
    return core_.onboarding().canCancelSourceAdd();
}

std::optional<double> SourceOperations::sourceProgress() {
    return core_.onboarding().progress();
}

std::optional<QString> SourceOperations::sourceProgressLabel() {
    return core_.onboarding().stageKey();
}

std::optional<qint64> SourceOperations::sourceDownloadedBytes() {
    return core_.onboarding().downloadedBytes();
}

std::set<MediaKind> SourceOperations::takeSourceAddMissingSections() {
    return core_.onboarding().takeAddedMissingSections();
}

// Two levels for the caller to handle: the optional can be empty, and a future inside it may not
// have finished yet.
std::optional<QFuture<std::set<MediaKind>>> SourceOperations::takeStbAddMissingSections() {
    return core_.stbVod().takeAnnouncement();
}

std::optional<SourceUpgradeStatus> SourceOperations::sourceUpgradeStatus() {
    return core_.onboarding().sourceUpgradeStatus();
}

void SourceOperations::dismissSourceUpgradeStatus() {
    core_.onboarding().dismissSourceUpgradeStatus();
}

QFuture<void> SourceOperations::removeReplacedDemos() {
    const AppSession& session = core_.session();
    // A demo counts as replaced only while a real source is active. During a reset nothing is
    // removed here.
    if (session.resetDepth() > 0 || !session.profile() || isDemoSource(*session.profile())) return doneFuture();
    QStringList ids;
    // The active source is left out by its id, and a demo must be an M3U source with a demo
    // address. The ids are collected before the first removal, since that changes the list being
    // read.
    for (const PlaylistProfile& p : profiles())
        if (p.id != session.profile()->id && p.type == PlaylistType::m3u && isDemoSourceUrl(p.endpoint))
            ids.append(p.id);
    return removeDemos(ids);
}

// Removes the demos one after another by calling itself. Each call skips ids until it finds one it
// may remove, then passes the rest on. With A, B and C where A has downloads, A is skipped, B is
// removed, and the next call gets only C.
QFuture<void> SourceOperations::removeDemos(QStringList ids) {
    while (!ids.isEmpty()) {
        // Asked again for each id, because a reset can begin between two removals; the remaining
        // ids are then dropped.
        if (core_.session().resetDepth() > 0) return doneFuture();
        const QString id = ids.takeFirst();
        DownloadController& downloads = core_.downloadController();
        // A pending or listed download keeps its demo, since the download still refers to this
        // profile id.
        bool downloaded = downloads.hasPendingDownloads(id);
        for (const auto& entry : downloads.downloads())
            if (entry.second.profileId() == id) downloaded = true;
        if (downloaded) continue;
        return thenOn(core_.registry().remove(id), &core_, [this, id, ids](QFuture<void> f) {
            try {
                f.waitForFinished();
            } catch (...) {
                // The stored data goes only after the registry entry, so a demo whose removal
                // failed keeps both. The others are still tried and the finished add does not fail
                // because of it.
                return removeDemos(ids);
            }
            core_.notify(AppDomain::source);
            guarded([&] {
                // The two asynchronous deletions are not awaited: the entry is already gone, so
                // their failures are only logged and the next demo need not wait.
                drop(core_.store().deleteProfileSecrets(id, core_.catalogStore().serializer()), &core_, logApp(),
                     "removing a replaced demo's stored data");
                drop(core_.extraLists().releaseProfile(id), &core_, logApp(), "releasing a replaced demo's lists");
                core_.store().deleteProfileData(id);
            });
            return removeDemos(ids);
        });
    }
    return doneFuture();
}

// ---- Switching, editing, renaming, removing, testing ----

QFuture<SourceSwitchResult> SourceOperations::switchSource(const QString& profileId) {
    return core_.switching().switchSource(profileId);
}

QFuture<void> SourceOperations::updateProfile(const QString& name, const QString& profileId,
                                              const SourceEditFields& fields) {
    return core_.editing().updateProfile(name, profileId, fields);
}

QFuture<void> SourceOperations::updateStbProfile(const QString& name, const QString& profileId, const QString& portal,
                                                 const std::optional<QString>& mac) {
    return core_.editing().updateStbProfile(name, profileId, portal, mac);
}

QFuture<SourceRenameResult> SourceOperations::renameSource(const QString& profileId, const QString& name) {
    return core_.maintenance().renameSource(profileId, name);
}

QFuture<SourceRemoveResult> SourceOperations::removeSource(const QString& profileId) {
    return core_.maintenance().removeSource(profileId);
}

QFuture<ConnectionTestResult> SourceOperations::testConnection() {
    return core_.maintenance().testConnection();
}

// ---- The catalog refresh and the reset of all data ----

QFuture<void> SourceOperations::refresh() {
    return core_.sourceRefresh().refresh();
}

QFuture<void> SourceOperations::reset() {
    return core_.dataReset().reset();
}

// ---- The saved sources ----

QList<PlaylistProfile> SourceOperations::profiles() const {
    // The source limit, the duplicate lookups and the demo removal all work on this list.
    return core_.profiles();
}

QFuture<SourceCredentials> SourceOperations::getCredentials(const QString& profileId) {
    return core_.store().credentials(profileId);
}

QFuture<std::optional<QString>> SourceOperations::getM3uEndpoint(const QString& profileId) {
    return core_.store().loadM3uEndpoint(profileId);
}

QFuture<QString> SourceOperations::getStbPortal(const QString& profileId) {
    // Hands out the portal alone, without the MAC stored beside it. A failed read is rethrown by
    // result() and so reaches the caller.
    return thenOn(core_.store().stbCredentials(profileId), &core_,
                  [](QFuture<StbCredentials> done) { return done.result().portal; });
}

// ---- What runs ----

const AppSession& SourceOperations::session() const {
    return core_.session();
}

bool SourceOperations::busy() const {
    return core_.session().busy();
}

int SourceOperations::sourceOperationCount() const {
    // SourceRefresh reads the same count after waiting for the start-up's cache, and starts no
    // refresh while it is above zero.
    return core_.state().sourceOperationCount();
}

}  // namespace oxlen
