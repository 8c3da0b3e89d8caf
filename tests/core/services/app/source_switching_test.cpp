// Switching the active source, on SQLite (or refusing in-memory preferences), catalog files in a
// temporary folder and the in-memory keyring. The sources' servers are loopback ports nobody
// serves: a switch shows the cached catalog without asking them.

#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/downloads/download_record.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/storage/catalog_store.h"

#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/memory_preferences_store.h"
#include "support/qstring_printer.h"
#include "support/storage_failures.h"

#include "source_onboarding_fixture.h"
#include "support/items.h"

#include <QJsonDocument>

using namespace oxlen;
using oxlen::test::waitFor;
using oxlen::test::waitUntil;

namespace {

// The caller sets the time of the last update, because the tests compare it with the moment the
// automatic refresh counts from.
PlaylistProfile source(const QString& id, const QString& name, qint64 updatedMs) {
    PlaylistProfile p;
    p.id = id;
    p.name = name;
    p.type = PlaylistType::xtream;
    p.endpoint = "http://127.0.0.1:1";
    p.updatedAt = QDateTime::fromMSecsSinceEpoch(updatedMs, Qt::UTC);
    return p;
}

// The address is a reference without user or password, so nothing in these catalogs depends on the
// account stored beside them.
MediaItemPtr movie(const QString& id) {
    return test::movie(id, {.name = "Film " + id, .url = "oxlen-xtream://movie/" + id + ".mp4", .group = "Dram"});
}

// Sorted, so that a comparison checks which items are there and not the order the catalog holds
// them in.
QStringList ids(const SharedMediaList& items) {
    QStringList out;
    for (const MediaItemPtr& item : *items) out.append(item->id());
    out.sort();
    return out;
}

// Two account sources on the onboarding fixture, whose controller is reached through c(). Tests
// call seed first, then compare the session, the watch state, the catalog and the store before and
// after a switch.
class SourceSwitch : public test::OnboardingFixture {
protected:
    // a (active, owning the watch slot) and b, each with an account and a catalog of two movies;
    // a's watch state in memory, b's parked in the store.
    void seed() {
        // The catalog files hold ids made from the profile id, such as "100_1-1", while the
        // catalog put in memory further down holds "a-1" and "a-2". A test can tell by the ids
        // whether the items shown were read from a file.
        for (const PlaylistProfile& p : {a, b}) {
            ASSERT_TRUE(waitFor(c().registry().added(p)));
            keyring.values.insert(p.id + ":username", "user");
            keyring.values.insert(p.id + ":password", "pass");
            ASSERT_TRUE(waitFor(c().store().saveCatalog(p.id, {movie(p.id + "-1"), movie(p.id + "-2")})));
        }
        // The callback is asked whether the save is still wanted; nothing competes with the
        // seeding, so it answers yes.
        ASSERT_TRUE(waitFor(c().store().saveProfile(a, [] { return true; })));
        session().setProfile(a);
        c().catalogIndex().apply(MediaList{movie("a-1"), movie("a-2")});
        c().store().saveWatchSlotOwner(a.id);
        ResumePositions resume;
        resume.set("a-1", 61000);
        // The arguments after the id are the recent items, the resume positions, the watched items
        // and the watchlist. They must agree with aWatch below, which lists the same state in
        // another order.
        c().favorites().initialize(a.id, {"a-2", "a-1"}, resume, {"a-2"}, {"a-1"});
        c().store().saveWatchlist({"a-1"}, a.id);
        ResumePositions parked;
        parked.set("b-2", 5000);
        // Parked data holds recent items, resume positions and watched items, in that order. The
        // watchlist is not part of it: it is stored under its source's id, active or not, so it is
        // saved separately.
        c().store().saveParkedWatchData(b.id, {{"b-1"}, parked, {"b-1", "b-2"}});
        c().store().saveWatchlist({"b-2"}, b.id);
    }
    // Call it before seed: the preferences have to be in place when make builds the controller,
    // and seed then writes through that controller.
    void useMemoryPreferences() {
        preferences = memory.opener();
        make();
    }
    // The catalog load the switch (or its rollback) started has shown its items.
    bool loaded() {
        // The loading flag alone would not do, since it is also off when the library is empty and
        // no load runs. Both together mean that items have arrived.
        return waitUntil([&] { return !c().state().isLoading() && c().catalogIndex().items()->size() > 0; },
                         std::chrono::seconds(10));
    }
    // A snapshot of the watch state in memory, compared as a whole. Resume holds only the ids, so
    // positions need a check of their own. A default Watch has no owner and empty lists, which is
    // the state expected after a reset.
    struct Watch {
        std::optional<QString> owner;
        QStringList watchlist;
        QStringList recent;
        QStringList watched;
        QStringList resume;
        bool operator==(const Watch&) const = default;
    };
    Watch watch() {
        const FavoritesController& f = c().favorites();
        return {f.sourceId(), f.watchlistIds(), f.recentIds(), f.watchedIds(), f.resumePositions().ids()};
    }

    test::MemoryPreferencesStore memory;
    test::RecordedStorageFailures failures;
    // The two update times lie 360000 ms, or six minutes, apart, so the scheduler's last refresh
    // shows which source it counts from.
    const PlaylistProfile a = source("100_1", "Salon", 1700000000000);
    const PlaylistProfile b = source("100_2", "Mutfak", 1700000360000);
    const Watch aWatch{QStringLiteral("100_1"), {"a-1"}, {"a-2", "a-1"}, {"a-2"}, {"a-1"}};
};

// Each row asks for a switch that must be refused and then checks that the session, the playback
// token, the catalog, the watch state and the stored profile are as before. One seed serves all
// rows, which works only because a refusal changes nothing.
TEST_F(SourceSwitch, RefusalsAreAnsweredBeforeAnythingChanges) {
    seed();
    // Taken before the first attempt. A switch that gets going makes such tokens invalid, so a
    // token that still holds shows that playback was not touched.
    const OwnershipToken before = c().playback().createOwnershipToken();
    struct Case {
        const char* what;
        QString id;
        bool resetRuns;
        SourceSwitchResult expected;
    };
    // The last row fixes the order of the checks: while a reset runs, even the active source
    // answers busy and not alreadyActive.
    const Case cases[] = {
        {"the active source", a.id, false, SourceSwitchResult::alreadyActive},
        {"an unknown id", "nope", false, SourceSwitchResult::notFound},
        {"an empty id", "", false, SourceSwitchResult::notFound},
        {"a reset runs", b.id, true, SourceSwitchResult::busy},
        {"a reset runs, the active source", a.id, true, SourceSwitchResult::busy},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        if (t.resetRuns) session().enterReset();
        EXPECT_EQ(result(c().sources().switchSource(t.id)), t.expected);
        // Left again within the row, so the checks below see the busy state the switch itself left
        // and the next row starts without a reset.
        if (t.resetRuns) session().exitReset();
        EXPECT_EQ(c().state().sourceOperationCount(), 0);
        EXPECT_EQ(session().profileId(), a.id);
        EXPECT_FALSE(session().busy());
        EXPECT_TRUE(c().playback().validateOwnershipToken(before));
        EXPECT_EQ(c().catalogIndex().items()->size(), 2u);
        EXPECT_EQ(watch(), aWatch);
        EXPECT_EQ(c().store().loadProfile()->id, a.id);
    }
}

TEST_F(SourceSwitch, AnotherSourceOperationMakesItBusy) {
    const PlaylistProfile d = source("100_3", "Ofis", 1700000000000);
    seed();
    ASSERT_TRUE(waitFor(c().registry().added(d)));
    // A switch holds the operation count until its profile is stored.
    QFuture<SourceSwitchResult> first = c().sources().switchSource(b.id);
    EXPECT_EQ(c().state().sourceOperationCount(), 1);
    EXPECT_EQ(result(c().sources().switchSource(d.id)), SourceSwitchResult::busy);
    EXPECT_EQ(result(c().sources().renameSource(d.id, "Yeni")), SourceRenameResult::busy);
    EXPECT_EQ(result(c().sources().removeSource(d.id)), SourceRemoveResult::busy);
    // The refused operations have not disturbed the first switch, which still ends as if it had
    // been alone.
    EXPECT_EQ(result(first), SourceSwitchResult::switched);
    EXPECT_EQ(session().profileId(), b.id);
    EXPECT_EQ(c().registry().byId(d.id)->name, "Ofis");

    // An add holds it while its load runs.
    test::FakeXtreamServer xtream;
    // The server never completes its answer, which keeps the add loading for as long as the test
    // needs it.
    xtream.setReply("", {.stallHeaders = true});
    QFuture<void> add = c().sources().addXtream("Yeni", xtream.server(), "user", "pass");
    ASSERT_TRUE(waitUntil([&] { return c().state().sourceOperationCount() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(result(c().sources().switchSource(a.id)), SourceSwitchResult::busy);
    EXPECT_EQ(session().profileId(), b.id);
    // The stalled load would not end by itself. It has to end here, because the server is a local
    // and goes away with the test.
    c().sources().cancelSourceAdd();
    settle(add, true);
}

TEST_F(SourceSwitch, TheTargetComesWithItsParkedWatchStateAndCatalogAndTheOldStateIsParked) {
    seed();
    // The active profile is newer than its registry entry (an account sync changed it).
    const PlaylistProfile synced = a.copyWith({.status = QStringLiteral("Active")});
    session().setProfile(synced);
    const OwnershipToken before = c().playback().createOwnershipToken();
    // Counts the change notifications. The test asks for at least one and does not fix the number.
    int notified = 0;
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] { ++notified; });

    QFuture<SourceSwitchResult> switching = c().sources().switchSource(b.id);
    // At once: an empty, loading library, still on the old source.
    EXPECT_TRUE(c().catalogIndex().items()->empty());
    EXPECT_TRUE(c().state().isLoading());
    EXPECT_TRUE(session().busy());
    EXPECT_EQ(session().profileId(), a.id);
    EXPECT_GE(notified, 1);
    EXPECT_FALSE(c().playback().validateOwnershipToken(before));

    EXPECT_EQ(result(switching), SourceSwitchResult::switched);
    EXPECT_EQ(session().profile()->toJson(), b.toJson());
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
    EXPECT_EQ(c().store().loadProfile()->toJson(), b.toJson());
    EXPECT_EQ(c().registry().byId(a.id)->status, "Active");
    // The source that was left keeps its first place in the stored list, although its entry was
    // rewritten.
    EXPECT_EQ(c().store().loadSourceRegistry()->first().status, "Active");
    // The target's parked state is shown; the old state is parked under its id.
    EXPECT_EQ(watch(), (Watch{b.id, {"b-2"}, {"b-1"}, {"b-1", "b-2"}, {"b-2"}}));
    EXPECT_EQ(c().store().loadWatchSlotOwner(), b.id);
    // Without an id this reads the slot of the active source, which now holds what was parked for
    // the target.
    EXPECT_EQ(c().store().loadRecent(), QStringList{"b-1"});
    const ParkedWatchData parked = c().store().loadParkedWatchData(a.id);
    EXPECT_EQ(parked.recent, (QStringList{"a-2", "a-1"}));
    EXPECT_EQ(parked.watched, QStringList{"a-2"});
    // The snapshot compares only the ids of the resume positions, so the value itself is checked
    // here.
    EXPECT_EQ(parked.resume.value("a-1"), 61000);
    EXPECT_EQ(c().store().loadWatchlist(a.id), QStringList{"a-1"});
    // The automatic refresh counts from the target's last refresh.
    EXPECT_EQ(scheduler.lastRefreshedAt(), b.updatedAt);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(ids(c().catalogIndex().items()), (QStringList{"100_2-1", "100_2-2"}));
    EXPECT_FALSE(c().state().catalogError());

    // And back: the first source's state returns from where it was parked.
    EXPECT_EQ(result(c().sources().switchSource(a.id)), SourceSwitchResult::switched);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(watch(), aWatch);
    // The ids now come from the catalog file, not from the items seed put in memory, so they
    // differ from those at the start.
    EXPECT_EQ(ids(c().catalogIndex().items()), (QStringList{"100_1-1", "100_1-2"}));
    EXPECT_EQ(c().store().loadParkedWatchData(b.id).recent, QStringList{"b-1"});
}

TEST_F(SourceSwitch, TheOldCatalogIsLetGoWhenTheSwitchStarts) {
    seed();
    // The screens' visible lists hold the old items too.
    for (const MediaKind kind : kAllMediaKinds)
        c().visibleCatalog().ofKind(kind, c().catalogIndex().ofKind(kind), {QStringLiteral("Korku")});
    // A weak pointer watches the item without keeping it alive; a shared one held here would stop
    // it from ever expiring.
    std::weak_ptr<const MediaItem> old = c().catalogIndex().byId("a-1");
    ASSERT_FALSE(old.expired());
    QFuture<SourceSwitchResult> switching = c().sources().switchSource(b.id);
    // Nothing holds it any more; it is freed off the loop.
    EXPECT_TRUE(waitUntil([&] { return old.expired(); }, std::chrono::seconds(10)));
    EXPECT_EQ(result(switching), SourceSwitchResult::switched);
    ASSERT_TRUE(loaded());
}

// Each row lets one stored key refuse its write, so the switch breaks at a different point of its
// commit. Whichever it is, the profile, the watch state, the scheduler and the catalog have to be
// the previous source's again.
TEST_F(SourceSwitch, AFailedCommitLeavesThePreviousSourceWithItsWatchStateAndReloadedCatalog) {
    struct Case {
        const char* what;
        QString refusedKey;
    };
    const Case cases[] = {
        {"the new active profile", "active_profile"},
        {"the list with the source left", "profiles_v1"},
        {"the watch slot", "watch_slot_owner"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The in-memory preferences outlive the controller of the previous row, so its values and
        // refusal are cleared before the next one is built.
        memory.values.clear();
        memory.refuseWrites.clear();
        useMemoryPreferences();
        seed();
        ASSERT_TRUE(waitFor(c().store().saveCatalog(a.id, {movie("100_1-1"), movie("100_1-2")})));
        const OwnershipToken before = c().playback().createOwnershipToken();
        failures.codes.clear();
        // Set only after seeding, because seed itself writes the same keys.
        memory.refuseWrites.insert(t.refusedKey);
        EXPECT_EQ(result(c().sources().switchSource(b.id)), SourceSwitchResult::failed);
        // Lifted once the switch has answered, so its way back had to work while the key was still
        // refused.
        memory.refuseWrites.clear();
        EXPECT_EQ(session().profile()->toJson(), a.toJson());
        EXPECT_FALSE(session().busy());
        EXPECT_EQ(c().state().sourceOperationCount(), 0);
        // The rollback does not bring the token back: playback that began before the switch has
        // lost its claim even though the source is the same again.
        EXPECT_FALSE(c().playback().validateOwnershipToken(before));
        EXPECT_EQ(watch(), aWatch);
        EXPECT_EQ(c().store().loadProfile()->id, a.id);
        EXPECT_EQ(scheduler.lastRefreshedAt(), a.updatedAt);
        // The previous catalog is read back from its file.
        ASSERT_TRUE(loaded());
        EXPECT_EQ(ids(c().catalogIndex().items()), (QStringList{"100_1-1", "100_1-2"}));
    }
}

// The reset starts from inside a change notification of the switch itself, at the moment the
// switch shows an empty, loading library. The switch has to notice that it was overtaken and must
// not restore what the reset is deleting.
TEST_F(SourceSwitch, AResetDuringTheSwitchEndsItBusyWithoutARollback) {
    seed();
    std::optional<QFuture<void>> reset;
    QMetaObject::Connection start = QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
        // The first condition makes it start once: later notifications, including those of the
        // reset, find it already set.
        if (!reset && session().busy() && c().state().isLoading()) reset = c().sources().reset();
    });
    EXPECT_EQ(result(c().sources().switchSource(b.id)), SourceSwitchResult::busy);
    // The handler refers to the local reset, so it is disconnected before that local is examined
    // and goes out of scope.
    QObject::disconnect(start);
    ASSERT_TRUE(reset);
    ASSERT_TRUE(settle(*reset));
    // The future has already ended; in Qt 6 this call rethrows an exception it ended with, so a
    // failed reset does not pass unnoticed.
    reset->waitForFinished();
    // The reset took over: nothing of either source is active, nothing was put back.
    EXPECT_FALSE(session().profile());
    EXPECT_FALSE(session().busy());
    EXPECT_FALSE(c().state().isLoading());
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
    EXPECT_TRUE(c().catalogIndex().items()->empty());
    EXPECT_EQ(watch(), Watch{});
    EXPECT_FALSE(c().store().loadProfile());
    EXPECT_FALSE(c().store().loadSourceRegistry());
    EXPECT_FALSE(c().store().loadWatchSlotOwner());
    EXPECT_TRUE(c().store().loadWatchlist(a.id).isEmpty());
    EXPECT_FALSE(catalogFileExists(a.id));
    EXPECT_FALSE(catalogFileExists(b.id));
}

TEST_F(SourceSwitch, ANewerOperationDuringTheSwitchGetsBusyAndTheWatchStateMoveIsUndone) {
    seed();
    // An operation that begins once the watch state has moved, while the profile is being stored.
    QMetaObject::Connection overtake = QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
        // The favorites name the target only after the watch state has moved, which makes this the
        // sign that the switch is past that step.
        if (c().favorites().sourceId() == b.id) {
            // Disconnected first, so that notifications from here on cannot begin a second
            // operation.
            QObject::disconnect(overtake);
            session().beginBusyOperation();
        }
    });
    EXPECT_EQ(result(c().sources().switchSource(b.id)), SourceSwitchResult::busy);
    QObject::disconnect(overtake);
    EXPECT_EQ(session().profileId(), a.id);
    EXPECT_EQ(watch(), aWatch);
    // The move is undone in the store as well as in memory: the slot belongs to the old source
    // again and holds its recent items.
    EXPECT_EQ(c().store().loadWatchSlotOwner(), a.id);
    EXPECT_EQ(c().store().loadRecent(), (QStringList{"a-2", "a-1"}));
    // The count belonged to the switch and is given back, while the busy flag checked next now
    // belongs to the other operation and must stay set.
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
    // The newer operation owns the busy flag and the library.
    EXPECT_TRUE(session().busy());
}

TEST_F(SourceSwitch, APausedDownloadOfTheActiveSourceDoesNotBlock) {
    seed();
    PendingDownload paused;
    paused.item = movie("a-1");
    paused.profileId = a.id;
    ASSERT_TRUE(
        waitFor(c().downloadController().initialize({}, {paused.item}, {.pendingOwners = std::vector{paused}})));
    // This and the next line secure the precondition: the download is pending but not running, and
    // only a running one holds a switch.
    ASSERT_EQ(c().downloadController().pendingItems().size(), 1u);
    ASSERT_FALSE(c().downloadController().hasRunningDownloads(a.id));
    EXPECT_EQ(result(c().sources().switchSource(b.id)), SourceSwitchResult::switched);
    EXPECT_EQ(session().profileId(), b.id);
}

TEST_F(SourceSwitch, ARunningDownloadOfTheActiveSourceHoldsTheSwitchUntilItIsPaused) {
    seed();
    test::FakeHttpServer server;
    // The body announces 8000 bytes but stops after 100, so the download stays running for as long
    // as the test leaves it alone.
    server.route("/film.mkv", test::FakeHttpServer::Route{.body = QByteArray(8000, 'f'), .stallAfter = 100});
    MediaItemData data;
    data.id = "m3u-v2-film";
    data.name = "Film";
    data.kind = MediaKind::movie;
    data.url = server.url("/film.mkv").toString();
    const MediaItemPtr item = makeItem(data);
    QFuture<void> run = c().downloadController().downloadItem(item);
    // Waits until bytes have arrived, so that the switch meets a transfer that is really under way
    // and not one that is still being set up.
    ASSERT_TRUE(waitUntil([&] {
        return c().downloadController().receivedBytes({a.id, item->id()}).value_or(0) >= 100;
    }));
    EXPECT_EQ(result(c().sources().switchSource(b.id)), SourceSwitchResult::downloadsActive);
    EXPECT_EQ(session().profileId(), a.id);
    EXPECT_EQ(watch(), aWatch);

    c().downloadController().pauseDownload(*item);
    EXPECT_EQ(result(c().sources().switchSource(b.id)), SourceSwitchResult::switched);
    EXPECT_EQ(session().profileId(), b.id);
    // Paused for its own source, which may take it up again.
    EXPECT_TRUE(c().downloadController().hasPendingDownloads(a.id));
    EXPECT_FALSE(c().downloadController().hasRunningDownloads(a.id));
    // Pausing does not complete the download's future; it stays open with the pending download.
    EXPECT_FALSE(run.isFinished());
    server.stop();
}

// Each row stores the same download for the active source and for the target, switches, and checks
// that only the target's record was renamed in memory. The stored form is checked apart, as the
// real addresses may exist in memory only.
TEST_F(SourceSwitch, TheTargetsDownloadsAreNamedAsItsCatalogNamesThemAndStayMaskedWhenStored) {
    struct Case {
        const char* what;
        PlaylistType type;
        std::optional<QString> storedAddress;  // the playlist's real address
        QString url;                           // the stored record's
        QString imageUrl;
        QString expectedUrl;  // in memory after the switch
        QString expectedImageUrl;
    };
    const QString full = "http://127.0.0.1:1/get.php?username=viewer&password=s3cret";
    const auto masked = [](const QString& url) { return LocalStore::maskSensitiveMediaUrl(url); };
    const Case cases[] = {
        {"playlist: the account back into the stream, also on another host, and into the artwork", PlaylistType::m3u,
         full, masked("http://cdn.example:8080/movie/viewer/s3cret/7.mkv"),
         masked("http://127.0.0.1:1/get.php?username=viewer&password=s3cret&logo=7"),
         "http://cdn.example:8080/movie/viewer/s3cret/7.mkv", full + "&logo=7"},
        {"playlist without a stored address: unchanged", PlaylistType::m3u, std::nullopt,
         masked("http://cdn.example:8080/movie/viewer/s3cret/7.mkv"), "",
         masked("http://cdn.example:8080/movie/viewer/s3cret/7.mkv"), ""},
        {"plain playlist item: unchanged", PlaylistType::m3u, full, "http://cdn.example/film.mp4", "",
         "http://cdn.example/film.mp4", ""},
        {"account: an old stream address becomes a reference", PlaylistType::xtream, std::nullopt,
         "http://127.0.0.1:1/movie/user/pass/7.mkv", "", "oxlen-xtream://movie/7.mkv", ""},
        {"account: a reference stays", PlaylistType::xtream, std::nullopt, "oxlen-xtream://movie/8.mp4", "",
         "oxlen-xtream://movie/8.mp4", ""},
        {"portal: nothing", PlaylistType::stb, std::nullopt, "http://127.0.0.1:1/movie/user/pass/7.mkv", "",
         "http://127.0.0.1:1/movie/user/pass/7.mkv", ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        PlaylistProfile target = source("100_2", "Hedef", 1700000360000);
        target.type = t.type;
        ASSERT_TRUE(waitFor(c().registry().added(a)));
        ASSERT_TRUE(waitFor(c().registry().added(target)));
        ASSERT_TRUE(waitFor(c().store().saveCatalog(target.id, {movie("100_2-1")})));
        // Rows without an address leave the keyring empty for this source, so there is nothing to
        // fill the masks from.
        if (t.storedAddress) {
            ASSERT_TRUE(waitFor(c().store().saveM3uEndpoint(target.id, *t.storedAddress)));
        }
        session().setProfile(a);
        std::vector<DownloadRecord> records;
        for (const PlaylistProfile& owner : {a, target}) {
            MediaItemData d;
            // Both owners use the same item id. Downloads are looked up by profile id and item id
            // together, so the two records stand side by side.
            d.id = "dl-1";
            d.name = "Film";
            d.kind = MediaKind::movie;
            d.url = t.url;
            d.imageUrl = t.imageUrl;
            const QString path = folders.cache + "/downloads/" + owner.id + ".mkv";
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            // The record points at a real file with content, in a folder created just above, since
            // opening a file does not create its folder.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("video");
            records.push_back(DownloadRecord({makeItem(d), path, clock.now(), owner.id}));
        }
        ASSERT_TRUE(waitFor(c().downloadController().initialize(std::move(records), {})));

        EXPECT_EQ(result(c().sources().switchSource(target.id)), SourceSwitchResult::switched);
        const auto* mine = c().downloadController().downloads().find({target.id, "dl-1"});
        const auto* other = c().downloadController().downloads().find({a.id, "dl-1"});
        ASSERT_TRUE(mine && other);
        EXPECT_EQ(mine->item()->url(), t.expectedUrl);
        EXPECT_EQ(mine->item()->imageUrl(), t.expectedImageUrl);
        // Another source's record is left as it is.
        EXPECT_EQ(other->item()->url(), t.url);
        // What is stored never holds the password.
        for (const QJsonObject& entry : c().store().loadDownloads())
            EXPECT_FALSE(QJsonDocument(entry).toJson().contains("s3cret"));
    }
}

TEST_F(SourceSwitch, ThePortalLoginOfTheSourceLeftIsDroppedAndOnlyThat) {
    seed();
    EXPECT_EQ(result(c().sources().switchSource(b.id)), SourceSwitchResult::switched);
    // Asked before the first call of stalker() below, which would create the service and make this
    // check meaningless.
    EXPECT_FALSE(c().firstUse().stalker);  // not made for a switch
    const StalkerAccount account{"http://127.0.0.1:1/stalker_portal/c/", test::FakeStalkerPortal::kMac};
    // Both sources get a portal session although they are account sources: what is dropped goes by
    // the id of the source left, not by its type.
    c().stalker().sessionFor(a.id, account);
    c().stalker().sessionFor(b.id, account);
    EXPECT_EQ(result(c().sources().switchSource(a.id)), SourceSwitchResult::switched);
    EXPECT_FALSE(c().stalker().session(b.id));
    EXPECT_TRUE(c().stalker().session(a.id));
}

}  // namespace
