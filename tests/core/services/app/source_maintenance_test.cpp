// Renaming, removing and testing saved sources, on SQLite (or refusing in-memory preferences), the
// in-memory keyring and loopback servers.

#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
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
#include "support/source_profiles.h"

#include <QDir>

using namespace oxlen;
using oxlen::test::waitFor;

namespace {

// Takes the name before the server, while profileOf wants the server first, so the two are swapped
// on the way through. Both are strings, and a mix-up would still compile.
PlaylistProfile xtreamSource(const QString& id, const QString& name, const QString& server) {
    return test::profileOf(id, PlaylistType::xtream, server, name);
}

// Gives "id:name" for each profile in list order, such as "100_1:Salon". Comparing two such lists
// checks membership, order and names at once, but no other field.
QStringList names(const QList<PlaylistProfile>& profiles) {
    QStringList out;
    for (const PlaylistProfile& p : profiles) out.append(p.id + u':' + p.name);
    return out;
}

// Shared by the three suites below through aliases. A test seeds sources, acts through
// c().sources(), then compares up to four places that must agree: the registry in memory, the
// stored list and profile, the keyring, and the files on disk. The aliases only give the tests
// separate suite names, so a change here reaches all of them.
class SourceMaintenanceTest : public test::OnboardingFixture {
protected:
    // Saves the sources in the registry (in order) with an account each, and makes the first the
    // active one, stored as such.
    void seed(const QList<PlaylistProfile>& sources, bool firstActive = true) {
        // The ASSERT macros need a void function and leave only this helper when they fail. The
        // calling test would carry on with fewer sources.
        for (const PlaylistProfile& p : sources) {
            ASSERT_TRUE(waitFor(c().registry().added(p)));
            // Two secrets per source, keyed "<id>:username" and "<id>:password". The later checks
            // that secretsOf() has size 2 count exactly these, so a third key here would break
            // them.
            keyring.values.insert(p.id + ":username", "user");
            keyring.values.insert(p.id + ":password", "pass");
            // Gives each source a stored layout, so the removal tests can tell a deleted one from
            // one that was kept.
            c().store().saveCategoryLayout(p.id, QStringLiteral("{\"hidden\":[]}"));
            // Not empty: a source switched to shows it without asking its server.
            MediaItemData live;
            // The item id carries the source id, such as "100_1-live", so a test can tell whose
            // catalog is shown after a switch.
            live.id = p.id + "-live";
            live.name = "Kanal";
            live.kind = MediaKind::live;
            live.url = "oxlen-xtream://live/1.ts";
            live.group = "Haber";
            ASSERT_TRUE(waitFor(c().store().saveCatalog(p.id, {makeItem(live)})));
        }
        if (firstActive && !sources.isEmpty()) {
            // The profile goes to the store and to the session, because tests compare both. With
            // only the session set, loadProfile() would have nothing to return for the active
            // source.
            ASSERT_TRUE(waitFor(c().store().saveProfile(sources.first(), [] { return true; })));
            session().setProfile(sources.first());
        }
    }
    // Makes a controller whose preferences live in `memory`.
    void useMemoryPreferences() {
        // The opener must be in place before make() builds the controller that uses it. `memory`
        // belongs to the fixture and outlives a single controller, so tests that loop over cases
        // empty it themselves first.
        preferences = memory.opener();
        make();
    }
    // A completed download of each source, its file in the downloads folder, restored as at
    // start-up.
    void seedDownloads(const QList<PlaylistProfile>& sources) {
        std::vector<DownloadRecord> records;
        for (const PlaylistProfile& p : sources) {
            MediaItemData data;
            // Each source gets the same item id on purpose. The records then differ only by owner,
            // and a removal that matched on the item alone would take the other sources' downloads
            // too.
            data.id = QStringLiteral("movie-1");
            data.name = QStringLiteral("Film");
            data.kind = MediaKind::movie;
            data.url = QStringLiteral("oxlen-xtream://movie/1.mkv");
            const MediaItemPtr item = makeItem(data);
            // The source id goes into the file name as well, because the item is the same for each
            // source. With one shared file, removing one source's download would look like losing
            // them all.
            const QString path = folders.cache + QStringLiteral("/downloads/") + downloadFileName(*item, p.id);
            QDir().mkpath(QFileInfo(path).absolutePath());
            // The file is closed by its destructor at the end of each pass, so the bytes are
            // written out before initialize() restores the records below.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("video");
            records.push_back(
                DownloadRecord({.item = item, .filePath = path, .createdAt = clock.now(), .profileId = p.id}));
        }
        QFuture<void> restored = c().downloadController().initialize(std::move(records), {});
        test::await(restored);
    }
    // The owners of the completed downloads whose file is still there, in memory and stored.
    QStringList downloadOwners() {
        // A record whose file is gone is left out, so an owner listed here has both its record and
        // its file. A record without an owner shows as "-". The order is that of the controller's
        // own container.
        QStringList owners;
        for (const auto& [key, record] : c().downloadController().downloads())
            if (QFile::exists(record.filePath())) owners.append(key.owner.value_or("-"));
        return owners;
    }
    // Reads the saved entries and ignores the files, so it can differ from downloadOwners() when
    // memory and storage disagree. An entry without a string "profileId" shows as "-".
    QStringList storedDownloadOwners() {
        QStringList owners;
        for (const QJsonObject& entry : c().store().loadDownloads())
            owners.append(entry.value("profileId").toString("-"));
        return owners;
    }
    // A missing list and a stored empty one both come out empty here. A test that must tell them
    // apart has to ask loadSourceRegistry() itself.
    QStringList storedRegistry() { return names(c().store().loadSourceRegistry().value_or(QList<PlaylistProfile>{})); }
    // The colon is part of the prefix: without it, the id "100_1" would also match the keys of a
    // source called "100_10".
    QStringList secretsOf(const QString& id) const {
        QStringList out;
        for (auto it = keyring.values.cbegin(); it != keyring.values.cend(); ++it)
            if (it.key().startsWith(id + u':')) out.append(it.key());
        return out;
    }

    test::MemoryPreferencesStore memory;
    test::RecordedStorageFailures failures;
    // The hosts use the reserved .example domain, so no real server answers for them. Switching
    // between these sources works because seed() has stored a catalog for each.
    const PlaylistProfile a = xtreamSource("100_1", "Salon", "http://a.example");
    const PlaylistProfile b = xtreamSource("100_2", "Mutfak", "http://b.example");
    const PlaylistProfile d = xtreamSource("100_3", "Ofis", "http://d.example");
};

using SourceRename = SourceMaintenanceTest;
using SourceRemove = SourceMaintenanceTest;
using ConnectionTest = SourceMaintenanceTest;

// ---- Renaming ----

TEST_F(SourceRename, BlankNamesAreInvalidBeforeAnythingElseAndOtherwiseABlockedOrUnknownSourceAnswers) {
    // Makes a the active source and b an inactive one, so the cases cover both kinds.
    seed({a, b});
    struct Case {
        const char* what;
        QString id;
        QString name;
        bool resetRuns;
        SourceRenameResult expected;
    };
    // The second and third cases each break two rules at once, and the blank name must win over
    // the running reset and over the unknown id. No case combines a reset with an unknown id, so
    // the order of those two answers is not fixed here.
    const Case cases[] = {
        {"empty", a.id, "", false, SourceRenameResult::invalidName},
        {"spaces while a reset runs", a.id, "   ", true, SourceRenameResult::invalidName},
        {"tabs and newlines of an unknown id", "nope", "\t\n ", false, SourceRenameResult::invalidName},
        {"a real name while a reset runs", b.id, "Yeni", true, SourceRenameResult::busy},
        {"an unknown id", "nope", "Yeni", false, SourceRenameResult::notFound},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The reset is entered and left within one pass. Left on, it would turn the last case from
        // notFound into busy.
        if (t.resetRuns) session().enterReset();
        EXPECT_EQ(result(c().sources().renameSource(t.id, t.name)), t.expected);
        if (t.resetRuns) session().exitReset();
        // A refused rename must leave the count at zero, since a count left behind would make
        // later renames and removals answer busy.
        EXPECT_EQ(c().state().sourceOperationCount(), 0);
    }
    // Checked once after the loop, so it covers the five refusals together: neither the stored
    // list nor the active profile may have taken a name.
    EXPECT_EQ(storedRegistry(), (QStringList{"100_1:Salon", "100_2:Mutfak"}));
    EXPECT_EQ(session().profile()->name, "Salon");
}

TEST_F(SourceRename, AnotherSourceOperationMakesItBusy) {
    seed({a, b});
    // An add holds the source-operation count while its load runs.
    test::FakeXtreamServer xtream;
    // A reply that stalls at its headers keeps the add waiting, so the count stays raised for as
    // long as the checks below need it.
    xtream.setReply("", {.stallHeaders = true});
    QFuture<void> add = c().sources().addXtream("Yeni", xtream.server(), "user", "pass");
    // Waits until the add has really been counted. Without this the rename could run first and
    // succeed.
    ASSERT_TRUE(test::waitUntil([&] { return c().state().sourceOperationCount() == 1; }, std::chrono::seconds(10)));
    // The id is known and the name is valid, so busy can only come from the running add. The same
    // holds for the removal on the next line.
    EXPECT_EQ(result(c().sources().renameSource(b.id, "Yeni")), SourceRenameResult::busy);
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::busy);
    EXPECT_EQ(c().registry().byId(b.id)->name, "Mutfak");
    // The stalled add would not end by itself. It is cancelled and settled here, while the local
    // server still exists.
    c().sources().cancelSourceAdd();
    settle(add, true);
}

TEST_F(SourceRename, AnInactiveSourceIsRenamedTrimmedInTheStoredListWithNothingElseChanged) {
    seed({a, b, d});
    int notified = 0;
    QObject::connect(&c().state(), &ChangeNotifier::changed, [&] { ++notified; });
    // Blanks are cut at both ends only: two leading spaces, a trailing space and a tab go, and the
    // space inside "Yatak odası" stays.
    EXPECT_EQ(result(c().sources().renameSource(b.id, "  Yatak odası \t")), SourceRenameResult::renamed);
    EXPECT_GE(notified, 1);
    EXPECT_EQ(storedRegistry(), (QStringList{"100_1:Salon", "100_2:Yatak odası", "100_3:Ofis"}));
    // Comparing the JSON of a copy of b with only the name changed shows that each serialised
    // field except the name has kept its value.
    PlaylistProfile expected = b;
    expected.name = "Yatak odası";
    EXPECT_EQ(c().registry().byId(b.id)->toJson(), expected.toJson());
    EXPECT_EQ(session().profile()->toJson(), a.toJson());
}

TEST_F(SourceRename, TheActiveSourceShowsTheNameAtOnceAndStoresItWithoutWritingSecrets) {
    seed({a, b});
    // A full copy, so the later comparison notices an added, changed or deleted key of either
    // source.
    const auto secretsBefore = keyring.values;
    // The future is kept rather than awaited, so the next check sees the session as it is right
    // after the call returns.
    QFuture<SourceRenameResult> rename = c().sources().renameSource(a.id, " Oturma odası ");
    // Visible before the save ends.
    EXPECT_EQ(session().profile()->name, "Oturma odası");
    EXPECT_EQ(result(rename), SourceRenameResult::renamed);
    EXPECT_EQ(c().store().loadProfile()->name, "Oturma odası");
    EXPECT_EQ(storedRegistry(), (QStringList{"100_1:Oturma odası", "100_2:Mutfak"}));
    EXPECT_EQ(keyring.values, secretsBefore);
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
}

TEST_F(SourceRename, AnotherWriterReplacingTheProfileDuringTheSaveGetsTheNameAppliedUpToThreeTimes) {
    struct Case {
        int replacements;  // how many saves a concurrent writer overtakes
        int attempts;
        QString name;    // the active name in the end
        QString status;  // the concurrent writer's change
    };
    // With two replacements, attempt 1 is overwritten as "sync1", attempt 2 as "sync2", and
    // attempt 3 stays, giving three attempts and the name "Yeni". With five allowed, the three
    // attempts are each overwritten, so the count stops at 3 and the last write, "Salon" with
    // "sync3", remains.
    const Case cases[] = {
        {0, 1, "Yeni", ""},
        {1, 2, "Yeni", "sync1"},
        {2, 3, "Yeni", "sync2"},
        // After the third attempt the writer's profile stays as it is.
        {5, 3, "Salon", "sync3"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.replacements);
        make();
        seed({a, b});
        int attempts = 0;
        int replaced = 0;
        // An account sync with the profile as it was before the rename: it overwrites the name.
        QMetaObject::Connection sync = QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
            const auto& p = session().profile();
            // Reacts only while the new name is showing. The replacement below sets "Salon" again,
            // so a notification caused by it ends here instead of recursing.
            if (!p || p->name != "Yeni") return;
            // Counts notifications that show the new name, also when nothing is replaced. It
            // equals the number of attempts only as long as each attempt notifies once, so an
            // extra notification in the rename would fail this test.
            ++attempts;
            if (replaced >= t.replacements) return;
            ++replaced;
            session().setProfile(
                p->copyWith({.name = QStringLiteral("Salon"), .status = QStringLiteral("sync%1").arg(replaced)}));
        });
        // The answer is renamed in each case, even the last, where the other writer's name is the
        // one that remains.
        EXPECT_EQ(result(c().sources().renameSource(a.id, "Yeni")), SourceRenameResult::renamed);
        // The lambda holds references to this pass's counters and must be disconnected before they
        // go out of scope.
        QObject::disconnect(sync);
        EXPECT_EQ(attempts, t.attempts);
        EXPECT_EQ(session().profile()->name, t.name);
        EXPECT_EQ(session().profile()->status, t.status);
        // The list must follow the profile that won, not the requested name, so its name and
        // status are compared with the same expected values as the session's.
        EXPECT_EQ(c().registry().byId(a.id)->name, t.name);
        EXPECT_EQ(c().registry().byId(a.id)->status, t.status);
    }
}

TEST_F(SourceRename, ARefusedSaveTakesTheNameBackAndARefusedListWriteOnlyFailsAnInactiveRename) {
    struct Case {
        const char* what;
        QString refusedKey;
        bool active;
        SourceRenameResult expected;
        QString activeName;
        bool listFailureReported;
    };
    // The active source's name lives in two places, and the stored profile decides: if it is
    // refused, the rename fails and the name goes back. If only the list is refused, the rename
    // still counts and the failure is reported. An inactive source's name is only in the list, so
    // there the same refusal fails the rename.
    const Case cases[] = {
        {"active profile refused", "active_profile", true, SourceRenameResult::failed, "Salon", false},
        {"list refused for the active source", "profiles_v1", true, SourceRenameResult::renamed, "Yeni", true},
        {"list refused for an inactive source", "profiles_v1", false, SourceRenameResult::failed, "Salon", false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // Values and refusals are cleared before seeding, because a refusal left from the previous
        // case would hit the seeding writes themselves.
        memory.values.clear();
        memory.refuseWrites.clear();
        useMemoryPreferences();
        seed({a, b});
        // Emptied after seeding, so the codes checked below come from the rename.
        failures.codes.clear();
        memory.refuseWrites.insert(t.refusedKey);
        const QString id = t.active ? a.id : b.id;
        EXPECT_EQ(result(c().sources().renameSource(id, "Yeni")), t.expected);
        // In the last case this is "Salon" because a is active and was not the source being
        // renamed.
        EXPECT_EQ(session().profile()->name, t.activeName);
        // The store reports its own refusals; only the list of the active rename is the rename's.
        if (t.listFailureReported) {
            EXPECT_TRUE(failures.codes.contains("storage_write_failed"));
        }
        if (!t.active) {
            // The new name must not stay in memory when the list could not be stored, or it would
            // be lost at the next start.
            EXPECT_EQ(c().registry().byId(b.id)->name, "Mutfak");
        }
    }
}

TEST_F(SourceRename, ASwitchDuringTheSaveAnswersBusyAndLeavesTheNewSourceAlone) {
    seed({a, b});
    QMetaObject::Connection away = QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
        // Fires once: after the switch the active id is b's, so the condition no longer holds for
        // later notifications.
        if (session().profileId() == a.id && session().profile()->name == "Yeni") {
            session().setProfile(b);
            session().bumpProfile();
        }
    });
    EXPECT_EQ(result(c().sources().renameSource(a.id, "Yeni")), SourceRenameResult::busy);
    QObject::disconnect(away);
    EXPECT_EQ(session().profile()->toJson(), b.toJson());
    // The interrupted rename must not reach the list either: a keeps its old name although it is
    // no longer active.
    EXPECT_EQ(c().registry().byId(a.id)->name, "Salon");
}

// ---- Removing ----

TEST_F(SourceRemove, AnUnknownIdIsNotFoundAndABlockedRemovalIsBusyWithNothingDeleted) {
    seed({a, b});
    EXPECT_EQ(result(c().sources().removeSource("nope")), SourceRemoveResult::notFound);
    // An empty id gets the same answer as an unknown one.
    EXPECT_EQ(result(c().sources().removeSource("")), SourceRemoveResult::notFound);
    session().enterReset();
    // Uses a known, inactive source, so the running reset is the only reason left for the answer.
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::busy);
    session().exitReset();
    EXPECT_EQ(storedRegistry(), (QStringList{"100_1:Salon", "100_2:Mutfak"}));
    // The login must survive a blocked removal, since the source is still listed and needs it.
    EXPECT_EQ(secretsOf(b.id).size(), 2);
    EXPECT_EQ(session().profileId(), a.id);
    EXPECT_EQ(c().store().loadProfile()->id, a.id);
}

TEST_F(SourceRemove, AnInactiveSourceGoesWithItsSecretsFilesKeysAndDownloadsAndTheOthersStay) {
    seed({a, b, d});
    seedDownloads({a, b, d});
    // The path is read before the removal, because afterwards the record is gone and can no longer
    // name its file. The lookup is dereferenced directly and relies on seedDownloads() having made
    // this record.
    const QString removedFile = c().downloadController().downloads().find({b.id, "movie-1"})->filePath();
    ASSERT_TRUE(catalogFileExists(b.id));
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::removed);
    // Lets outstanding catalog work finish, so the file checks below do not race with it.
    drainCatalogJobs();
    EXPECT_EQ(storedRegistry(), (QStringList{"100_1:Salon", "100_3:Ofis"}));
    EXPECT_TRUE(secretsOf(b.id).isEmpty());
    EXPECT_FALSE(catalogFileExists(b.id));
    EXPECT_FALSE(c().store().loadCategoryLayout(b.id));
    // The owners are checked in memory and in the store separately, since a record dropped from
    // only one of them could come back at the next start.
    EXPECT_EQ(downloadOwners(), (QStringList{a.id, d.id}));
    EXPECT_EQ(storedDownloadOwners(), (QStringList{a.id, d.id}));
    EXPECT_FALSE(QFile::exists(removedFile));
    // No switch: the active source and its stored profile stay.
    EXPECT_EQ(c().store().loadProfile()->id, a.id);
    // The others keep everything.
    for (const PlaylistProfile& kept : {a, d}) {
        EXPECT_EQ(secretsOf(kept.id).size(), 2);
        EXPECT_TRUE(catalogFileExists(kept.id));
        EXPECT_TRUE(c().store().loadCategoryLayout(kept.id));
    }
    EXPECT_EQ(session().profileId(), a.id);
    EXPECT_FALSE(c().firstUse().stalker);  // nothing to drop, nothing made
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
}

TEST_F(SourceRemove, ARunningDownloadKeepsTheActiveSourceButIsCancelledWithAnInactiveOne) {
    test::FakeHttpServer server;
    // The server sends 100 of 5000 bytes and then stalls, so the download stays running with a
    // partial file for the whole test.
    server.route("/film.mkv", test::FakeHttpServer::Route{.body = QByteArray(5000, 'f'), .stallAfter = 100});
    // b comes first and is therefore the active source, which makes it the owner of the download
    // started below.
    seed({b, a, d});
    MediaItemData data;
    data.id = QStringLiteral("m3u-v2-film");
    data.name = QStringLiteral("Film");
    data.kind = MediaKind::movie;
    data.url = server.url("/film.mkv").toString();
    const MediaItemPtr item = makeItem(data);
    // The partial file has the final name plus ".part". The path is worked out up front so it can
    // be checked after the download is gone.
    const QString part = folders.cache + QStringLiteral("/downloads/") + downloadFileName(*item, b.id) + ".part";
    QFuture<void> run = c().downloadController().downloadItem(item);
    // Waits for the first 100 bytes, so the download is under way and its partial file exists. A
    // download not yet known counts as 0 bytes.
    ASSERT_TRUE(test::waitUntil([&] {
        return c().downloadController().receivedBytes({b.id, item->id()}).value_or(0) >= 100;
    }));
    // The refusal must come before any change: the source stays listed, the partial file stays and
    // no switch takes place.
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::downloadsActive);
    EXPECT_TRUE(c().registry().contains(b.id));
    EXPECT_TRUE(QFile::exists(part));
    EXPECT_EQ(session().profileId(), b.id);  // no switch away

    // Once another source is active the download runs on for b; removing b stops it.
    session().setProfile(a);
    ASSERT_TRUE(c().downloadController().hasRunningDownloads(b.id));
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::removed);
    // The download's own future must end once b is removed. Waiting for it keeps the checks below
    // from seeing a cancellation still in progress.
    ASSERT_TRUE(waitFor(run));
    EXPECT_FALSE(c().registry().contains(b.id));
    EXPECT_FALSE(c().downloadController().hasPendingDownloads(b.id));
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_TRUE(c().store().loadPendingDownloads().isEmpty());
    server.stop();
}

TEST_F(SourceRemove, AStrayTemporaryCatalogGoesTooAndALinkIsNotFollowed) {
    seed({a, b, d});
    const QDir support(folders.support);
    // Stands for a catalog write that was cut short: the catalog's name plus ".tmp", with
    // incomplete JSON inside.
    QFile stray(support.filePath(LocalStore::catalogFileName(b.id) + ".tmp"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("[{\"half\":");
    stray.close();
    // d's catalog is a link to a file outside the folder.
    const QString outside = dir->filePath("outside.json");
    QFile target(outside);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("[]");
    target.close();
    const QString link = support.filePath(LocalStore::catalogFileName(d.id));
    // seed() has stored a real catalog under this name, and QFile::link does not overwrite an
    // existing file, so it has to go first.
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(outside, link));
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::removed);
    EXPECT_EQ(result(c().sources().removeSource(d.id)), SourceRemoveResult::removed);
    drainCatalogJobs();
    EXPECT_FALSE(QFile::exists(stray.fileName()));
    EXPECT_FALSE(catalogFileExists(b.id));
    // Only the link may be deleted. If the removal followed it, this file outside the support
    // folder would be gone.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(catalogFileExists(a.id));
}

TEST_F(SourceRemove, TheActiveSourceIsLeftForTheFirstRemainingOneBeforeItIsDeleted) {
    // b is active and first in the list, so the first remaining source is a, not d.
    seed({b, a, d});
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::removed);
    drainCatalogJobs();
    // A real switch: stored as the active profile, owning the watch slot, its catalog shown.
    EXPECT_EQ(session().profileId(), a.id);
    EXPECT_EQ(c().store().loadProfile()->id, a.id);
    EXPECT_EQ(c().store().loadWatchSlotOwner(), a.id);
    // The catalog may still be loading when the removal answers, so the index is read only after
    // loading has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !c().state().isLoading(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(c().catalogIndex().byId(a.id + "-live"));
    EXPECT_EQ(names(c().profiles()), (QStringList{"100_1:Salon", "100_3:Ofis"}));
    EXPECT_TRUE(secretsOf(b.id).isEmpty());
    EXPECT_FALSE(catalogFileExists(b.id));
    // No reset: the others keep their secrets and files.
    EXPECT_EQ(storedRegistry(), (QStringList{"100_1:Salon", "100_3:Ofis"}));
    EXPECT_EQ(secretsOf(a.id).size(), 2);
    EXPECT_TRUE(catalogFileExists(d.id));
}

TEST_F(SourceRemove, ASwitchThatDoesNotHappenDeletesNothing) {
    struct Case {
        const char* what;
        QString refusedKey;  // a write the preferences refuse
        bool overtaken;      // a newer busy operation begins while the switch waits
        SourceRemoveResult expected;
    };
    // Each case stops the switch away from a in a different way. The removal may delete nothing
    // until the switch has succeeded, or the user would stay on a source whose login and files are
    // gone.
    const Case cases[] = {
        {"overtaken by a newer operation", "", true, SourceRemoveResult::busy},
        {"the new active profile refused", "active_profile", false, SourceRemoveResult::failed},
        {"the watch slot refused", "watch_slot_owner", false, SourceRemoveResult::failed},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        memory.values.clear();
        memory.refuseWrites.clear();
        useMemoryPreferences();
        seed({a, b});
        seedDownloads({a, b});
        // Ties the favorites to a, so the last check of the loop shows whether they still belong
        // to it after the failed switch.
        c().favorites().initialize(a.id, {}, std::nullopt, {}, {});
        // Added after seeding, because seed() itself writes the active profile.
        if (!t.refusedKey.isEmpty()) memory.refuseWrites.insert(t.refusedKey);
        QMetaObject::Connection overtake;
        if (t.overtaken) {
            overtake = QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
                if (session().busy()) {
                    // Disconnects before starting the newer operation, as a notification from that
                    // call would otherwise enter this lambda again and start another.
                    QObject::disconnect(overtake);
                    session().beginBusyOperation();
                }
            });
        }
        EXPECT_EQ(result(c().sources().removeSource(a.id)), t.expected);
        // Disconnecting a connection that was not made, or was already cut in the lambda, just
        // returns false, so all three cases can share this line.
        QObject::disconnect(overtake);
        drainCatalogJobs();
        EXPECT_EQ(storedRegistry(), (QStringList{"100_1:Salon", "100_2:Mutfak"}));
        EXPECT_EQ(secretsOf(a.id).size(), 2);
        EXPECT_TRUE(catalogFileExists(a.id));
        EXPECT_EQ(downloadOwners(), (QStringList{a.id, b.id}));
        EXPECT_EQ(c().state().sourceOperationCount(), 0);
        EXPECT_EQ(session().profileId(), a.id);
        EXPECT_EQ(c().favorites().sourceId(), a.id);
    }
}

TEST_F(SourceRemove, TheOnlySourceIsRemovedByAResetOutsideTheOperationCount) {
    seed({a});
    seedDownloads({a});
    EXPECT_EQ(result(c().sources().removeSource(a.id)), SourceRemoveResult::removed);
    // The reset cleared everything: no source, no stored list, profile, secrets or catalog.
    EXPECT_FALSE(session().profile());
    EXPECT_TRUE(c().registry().profiles().isEmpty());
    // Asks the store directly, because storedRegistry() would give the same empty answer for a
    // stored empty list.
    EXPECT_FALSE(c().store().loadSourceRegistry());
    EXPECT_FALSE(c().store().loadProfile());
    EXPECT_TRUE(secretsOf(a.id).isEmpty());
    EXPECT_FALSE(catalogFileExists(a.id));
    EXPECT_FALSE(c().store().loadCategoryLayout(a.id));
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
    // The reset cleared the downloads too.
    EXPECT_TRUE(downloadOwners().isEmpty());
    // downloadOwners() skips records without a file, so it would be empty even if only the files
    // had been deleted. This checks that the records are gone as well.
    EXPECT_TRUE(c().downloadController().downloads().empty());
    EXPECT_TRUE(storedDownloadOwners().isEmpty());
}

TEST_F(SourceRemove, ARefusedListWriteFailsAndDeletesNothing) {
    useMemoryPreferences();
    seed({a, b});
    seedDownloads({a, b});
    // Refused only after seeding, which has to store the list itself.
    memory.refuseWrites.insert("profiles_v1");
    // The list write has to succeed before anything is deleted. In the other order, a refusal
    // would leave b listed without its login, catalog or downloads.
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::failed);
    drainCatalogJobs();
    EXPECT_TRUE(c().registry().contains(b.id));
    EXPECT_EQ(secretsOf(b.id).size(), 2);
    EXPECT_TRUE(catalogFileExists(b.id));
    EXPECT_TRUE(c().store().loadCategoryLayout(b.id));
    EXPECT_EQ(downloadOwners(), (QStringList{a.id, b.id}));
}

TEST_F(SourceRemove, ThePortalLoginOfTheSourceIsDroppedOnlyWhenThePortalServiceExists) {
    // A fourth source is needed: b is removed before the portal service exists, d after, and e
    // stays to show that only d's login is dropped.
    const PlaylistProfile e = xtreamSource("100_4", "Yedek", "http://e.example");
    seed({a, b, d, e});
    EXPECT_EQ(result(c().sources().removeSource(b.id)), SourceRemoveResult::removed);
    EXPECT_FALSE(c().firstUse().stalker);  // not made for the removal
    const StalkerAccount account{"http://127.0.0.1:1/stalker_portal/c/", test::FakeStalkerPortal::kMac};
    // The logins are kept by source id, so the xtream sources seeded above serve here although
    // they are not portals.
    c().stalker().sessionFor(d.id, account);
    c().stalker().sessionFor(e.id, account);
    // Makes sure there is a login to drop, otherwise the check after the removal would pass
    // without proving anything.
    ASSERT_TRUE(c().stalker().session(d.id));
    EXPECT_EQ(result(c().sources().removeSource(d.id)), SourceRemoveResult::removed);
    EXPECT_FALSE(c().stalker().session(d.id));
    EXPECT_TRUE(c().stalker().session(e.id));
}

// ---- Connection test ----

TEST_F(ConnectionTest, EachKindOfSourceAnswersOkFailedOrUnsupported) {
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    test::FakeStalkerPortal portal;
    const QString server = xtream.server();
    struct Case {
        const char* what;
        PlaylistType type;
        QString endpoint;
        QHash<QString, QString> secrets;  // secure key suffix -> value
        ConnectionTestResult expected;
    };
    const QString stbPortal = portal.portal("/stalker_portal/c/");
    // A playlist can be tested only when its address is a panel's get.php link with a login, taken
    // from the stored address or from the endpoint itself. A local file or plain list is
    // unsupported, which differs from failed: failed covers missing or wrong credentials and a
    // server that does not answer.
    const Case cases[] = {
        {"xtream",
         PlaylistType::xtream,
         server,
         {{"username", "user"}, {"password", "pass"}},
         ConnectionTestResult::ok},
        {"xtream, wrong password",
         PlaylistType::xtream,
         server,
         {{"username", "user"}, {"password", "nope"}},
         ConnectionTestResult::failed},
        {"xtream, no password", PlaylistType::xtream, server, {{"username", "user"}}, ConnectionTestResult::failed},
        {"xtream, nothing listening",
         PlaylistType::xtream,
         "http://127.0.0.1:1",
         {{"username", "user"}, {"password", "pass"}},
         ConnectionTestResult::failed},
        {"playlist file", PlaylistType::m3u, kLocalFileEndpoint, {}, ConnectionTestResult::unsupported},
        {"plain playlist", PlaylistType::m3u, server + "/list.m3u", {}, ConnectionTestResult::unsupported},
        {"panel playlist, stored address",
         PlaylistType::m3u,
         server + "/get.php",
         {{"m3u_endpoint", server + "/get.php?username=user&password=pass&type=m3u_plus"}},
         ConnectionTestResult::ok},
        {"panel playlist, address in the endpoint",
         PlaylistType::m3u,
         server + "/get.php?username=user&password=pass&type=m3u_plus",
         {},
         ConnectionTestResult::ok},
        {"panel playlist, wrong password",
         PlaylistType::m3u,
         server + "/get.php",
         {{"m3u_endpoint", server + "/get.php?username=user&password=nope&type=m3u_plus"}},
         ConnectionTestResult::failed},
        {"portal",
         PlaylistType::stb,
         stbPortal,
         {{"stb_portal", stbPortal}, {"stb_mac", test::FakeStalkerPortal::kMac}},
         ConnectionTestResult::ok},
        {"portal, no MAC", PlaylistType::stb, stbPortal, {{"stb_portal", stbPortal}}, ConnectionTestResult::failed},
        {"portal, unknown MAC",
         PlaylistType::stb,
         stbPortal,
         {{"stb_portal", stbPortal}, {"stb_mac", "00:1A:79:00:00:01"}},
         ConnectionTestResult::failed},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        PlaylistProfile p = xtreamSource("200_1", "Kaynak", t.endpoint);
        // The helper makes an xtream profile, so the type of the case is put in afterwards, before
        // the profile is registered.
        p.type = t.type;
        ASSERT_TRUE(waitFor(c().registry().added(p)));
        for (auto it = t.secrets.cbegin(); it != t.secrets.cend(); ++it)
            keyring.values.insert(p.id + u':' + it.key(), it.value());
        // Only the session gets the profile, since the connection test takes no id and works on
        // the active source.
        session().setProfile(p);
        const auto secretsBefore = keyring.values;
        // Taken after the setup, so the last check in the loop fails if the test sends even one
        // change notification.
        const qint64 changesBefore = c().state().changeCount();
        EXPECT_EQ(result(c().sources().testConnection()), t.expected);
        // The test changes nothing.
        EXPECT_EQ(session().profile()->toJson(), p.toJson());
        EXPECT_EQ(c().registry().byId(p.id)->toJson(), p.toJson());
        EXPECT_EQ(keyring.values, secretsBefore);
        EXPECT_EQ(c().state().changeCount(), changesBefore);
    }
}

TEST_F(ConnectionTest, NoActiveSourceIsUnsupportedAndARunningOperationDoesNotStopTheTest) {
    // Nothing has been seeded yet, so there is no active source to test.
    EXPECT_EQ(result(c().sources().testConnection()), ConnectionTestResult::unsupported);
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    const PlaylistProfile p = xtreamSource("300_1", "Kaynak", xtream.server());
    seed({p});
    // Sets the busy flag and a reset together. The reset alone makes a rename or removal answer
    // busy, but a connection test changes nothing and must still run.
    session().setBusy(true);
    session().enterReset();
    EXPECT_EQ(result(c().sources().testConnection()), ConnectionTestResult::ok);
    session().exitReset();
}

}  // namespace
