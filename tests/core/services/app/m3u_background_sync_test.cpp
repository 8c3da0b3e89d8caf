/*
 * Checks the completion that runs behind an added playlist: it asks the panel behind the address
 * for posters and account data, then marks the source as done. A test seeds the session, keyring,
 * catalog index and catalog file with activate(), starts the work with complete() or through the
 * controller's sources, and compares what is shown, stored and requested. activate() has to come
 * before complete(), because the completion is stamped with the session's generations at its
 * start. The session, store and index belong to the fixture's controller, and the fake panel's
 * counters run on for a whole test, so cases compare against baselines.
 */
#include "core/services/app/source_refresh.h"

#include "core/services/app/app_core.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_registry.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"

#include "source_onboarding_fixture.h"
#include "support/fake_xtream_server.h"
#include "support/items.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace oxlen::test {
namespace {

// This is a moment in September 2001. An actual write gives the file the current time, so a
// catalog file that still carries this one was not written again.
const QDateTime kAged = QDateTime::fromMSecsSinceEpoch(1000000000000);

class M3uBackgroundSyncTest : public OnboardingFixture {
protected:
    M3uBackgroundSyncTest() { xtream.useCatalogFixtures(); }
    // The body of this destructor runs before the base fixture is torn down, so the collaborator
    // ends while the controller it was built on still exists.
    ~M3uBackgroundSyncTest() override { own.reset(); }
    // A new controller; the refresh collaborator of the old one goes first.
    void make() {
        own.reset();
        OnboardingFixture::make();
    }

    // The account sits in the query here, while panelMovie() carries the same user and pass as
    // path segments. That is why the stored catalog is searched for "user/pass".
    QString panelPlaylist() const { return xtream.server("/get.php?username=user&password=pass&type=m3u_plus"); }
    // A movie of the panel's, by its stream id.
    MediaList panelMovie(const QString& streamId) const {
        // The stream id goes into the movie's address alone; item id, name and group stay the
        // same. The "201" and "999" cases therefore differ in nothing but the address the panel's
        // list is matched against.
        return {
            test::item(
                "m3u-v2-film", MediaKind::movie,
                {.name = "Bilinmeyen", .url = xtream.server("/movie/user/pass/" + streamId + ".mkv"), .group = "G"}),
            test::item("m3u-v2-news", MediaKind::live,
                       {.name = "Haber", .url = xtream.server("/live/user/pass/101.ts"), .group = "G"})};
    }

    // The playlist's source active as an add by address leaves it: the profile with the masked
    // address, the full one in the keyring, the parsed list shown and stored.
    void activate(const QString& url, const MediaList& items) {
        PlaylistProfile p;
        p.id = "m";
        p.name = "Liste";
        p.type = PlaylistType::m3u;
        p.endpoint = LocalStore::maskSensitiveUrl(url);
        p.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
        ASSERT_TRUE(waitFor(c().store().saveProfile(p, [] { return true; })));
        // An address that masking leaves unchanged holds no secret and stays in the profile alone.
        // Otherwise the profile has the masked form and the completion needs this entry to reach
        // the panel.
        if (p.endpoint != url) keyring.values.insert("m:m3u_endpoint", url);
        c().registry().assign({p});
        // The generation is raised after the profile is set, so the stamp taken later in
        // complete() belongs to this source.
        session().setProfile(p);
        session().bumpProfile();
        c().favorites().initialize(p.id, {}, std::nullopt, {}, {});
        c().catalogIndex().apply(items);
        ASSERT_TRUE(waitFor(c().store().saveCatalog(p.id, items)));
        QFile file(catalogPath());
        // ReadWrite opens the file without truncating it, so the catalog just saved keeps its
        // content; setFileTime() needs an open file. The time is set last because a save after it
        // would replace it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(kAged, QFileDevice::FileModificationTime));
    }
    // The completion as the add starts it, with the generations it leaves.
    QFuture<void> complete(const MediaList& items) {
        // Built on the controller that is current at the first call, and dropped by make(), so a
        // test that makes a new controller never runs the collaborator of the old one.
        if (!own) own = std::make_unique<oxlen::SourceRefresh>(c());
        return own->completeM3uAdd(session().stamp("m"), items);
    }
    QString catalogPath() const { return QDir(folders.support).filePath(LocalStore::catalogFileName("m")); }
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    QByteArray catalogBytesOf(const QString& id) const {
        QFile file(QDir(folders.support).filePath(LocalStore::catalogFileName(id)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray catalogBytes() const {
        QFile file(catalogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The playlist items are created without an image, so this address in the index can only have
    // come from the panel's list.
    bool shownWithPoster() {
        for (const MediaItemPtr& item : *c().catalogIndex().items())
            if (item->imageUrl() == "http://img.example/201.jpg") return true;
        return false;
    }
    QStringList shownIds() {
        QStringList ids;
        for (const MediaItemPtr& item : *c().catalogIndex().items()) ids.append(item->id());
        return ids;
    }

    FakeXtreamServer xtream;
    // A refresh collaborator of the fixture's controller, whose background completion the tests
    // start and wait for.
    std::unique_ptr<oxlen::SourceRefresh> own;
};

TEST_F(M3uBackgroundSyncTest, ThePanelBehindThePlaylistEnrichesTheCatalogAndGivesTheAccount) {
    struct Case {
        const char* what;
        QString url;
        MediaList items;
        // The three flags are independent: a playlist without an account is marked though nobody
        // was asked, and the "999" playlist gets its account data though no item gained anything.
        bool enriched;  // the panel's poster shown and stored
        bool synced;    // the panel's account data in the profile
        bool marked;
    };
    const Case cases[] = {
        {"a playlist without an account: only marked",
         "http://lists.example/list.m3u",
         {test::item("m3u-v2-a", MediaKind::live, {.name = "A", .url = "http://lists.example/a.ts", .group = "G"})},
         false,
         false,
         true},
        {"a panel's playlist", panelPlaylist(), panelMovie("201"), true, true, true},
        {"a panel's playlist it cannot improve: marked, nothing applied or saved", panelPlaylist(), panelMovie("999"),
         false, true, true},
        {"a local file: nothing",
         QString(kLocalFileEndpoint),
         {test::item("m3u-v2-a", MediaKind::live, {.name = "A", .url = "http://lists.example/a.ts", .group = "G"})},
         false,
         false,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        activate(k.url, k.items);
        // One fake panel serves the whole table, so its counters carry over from case to case. The
        // differences from these values belong to the case at hand.
        const qint64 version = c().catalogIndex().version();
        const int accounts = xtream.requestCount("");
        const int total = xtream.totalRequests();

        ASSERT_TRUE(settle(complete(k.items)));

        EXPECT_EQ(c().store().isM3uEnrichmentDone("m"), k.marked);
        EXPECT_EQ(shownWithPoster(), k.enriched);
        if (k.enriched) {
            EXPECT_TRUE(catalogBytes().contains("http://img.example/201.jpg"));
            EXPECT_FALSE(catalogBytes().contains("user/pass"));  // stored with the account masked
        } else {
            // An unchanged version means that nothing was applied to the shown catalog, and the
            // aged file time means that nothing was saved, not even the same content again.
            EXPECT_EQ(c().catalogIndex().version(), version);
            EXPECT_EQ(QFileInfo(catalogPath()).lastModified(), kAged);
        }
        EXPECT_EQ(session().profile()->lastSyncedAt.has_value(), k.synced);
        // The empty action name stands for the account request. It is expected once where account
        // data arrives and not at all elsewhere.
        EXPECT_EQ(xtream.requestCount("") - accounts, k.synced ? 1 : 0);
        if (k.synced) {
            EXPECT_EQ(session().profile()->status, "Active");
            // The stored profile is read as well, since a sync kept in the session alone would be
            // lost at the next start.
            EXPECT_EQ(c().store().loadProfile()->status, "Active");
            EXPECT_EQ(c().store().loadProfile()->maxConnections, 2);
        } else {
            EXPECT_EQ(c().store().loadProfile()->lastSyncedAt, std::nullopt);
        }
        if (!k.url.contains("username")) {
            EXPECT_EQ(xtream.totalRequests(), total);  // no panel asked
        }
    }
}

TEST_F(M3uBackgroundSyncTest, ASwitchWhileTheEnrichmentWaitsForThePanelLeavesTheNewSourceAlone) {
    // Both lists are stalled, so the completion is caught waiting whichever of them it asks for
    // first.
    xtream.stall("get_vod_streams");
    xtream.stall("get_series");
    activate(panelPlaylist(), panelMovie("201"));
    QFuture<void> completion = complete(panelMovie("201"));
    // The switch has to fall inside the wait. Without a request seen at the panel, the completion
    // might not have begun and the test would prove less.
    ASSERT_TRUE(
        waitUntil([&] { return xtream.requestCount("get_vod_streams") + xtream.requestCount("get_series") > 0; }));
    // What a switch does: another profile under a new generation, its own catalog shown.
    PlaylistProfile other;
    other.id = "y";
    other.name = "Diğer";
    other.type = PlaylistType::xtream;
    other.endpoint = "http://other.example";
    session().beginBusyOperation();
    session().setProfile(other);
    session().bumpProfile();
    c().catalogIndex().apply(
        MediaList{test::item("y-1", MediaKind::live, {.name = "Y", .url = "oxlen-xtream://live/1.ts", .group = "G"})});

    ASSERT_TRUE(settle(completion, /*timeouts=*/true));  // the panel never answers
    EXPECT_EQ(shownIds(), QStringList{"y-1"});
    // The old source stays unmarked, since its completion ended without a result to keep.
    EXPECT_FALSE(c().store().isM3uEnrichmentDone("m"));
    EXPECT_EQ(QFileInfo(catalogPath()).lastModified(), kAged);
    EXPECT_EQ(session().profile()->id, "y");
}

TEST_F(M3uBackgroundSyncTest, ARefreshStartedRightAfterTheAddStopsBothTasks) {
    // The refresh downloads the playlist again, so the panel needs a body for it. It lists stream
    // 201, which the panel's movie list can match and give a poster.
    xtream.http().route("/get.php", 200,
                        "#EXTM3U\n#EXTINF:-1,Film One\n" + xtream.server("/movie/user/pass/201.mkv").toUtf8() + "\n");
    activate(panelPlaylist(), panelMovie("201"));
    c().playback().playerOpened();  // the upgrade probe after the refresh asks the panel but keeps the playlist
    // Nothing is awaited between these two calls, so the refresh begins before the completion has
    // had an event loop turn from the test.
    QFuture<void> completion = complete(panelMovie("201"));
    QFuture<void> refresh = c().sources().refresh();

    ASSERT_TRUE(settle(completion));
    EXPECT_EQ(outcome(refresh), nullptr);
    ASSERT_TRUE(waitUntil([&] { return session().profile()->lastSyncedAt.has_value(); }));  // the refresh's sync
    // The probe sends requests of its own. Counting before it has ended would give a number that
    // depends on timing.
    ASSERT_TRUE(waitUntil([&] { return !c().library().hasUpgradeProbe("m"); }));
    EXPECT_EQ(session().profile()->id, "m");
    // The panel saw two enrichment lists and two account requests: the refresh's and its upgrade
    // probe's, none of the tasks'.
    EXPECT_EQ(xtream.requestCount("get_vod_streams"), 2);
    EXPECT_EQ(xtream.requestCount(""), 2);
    EXPECT_EQ(xtream.http().requestCount("/get.php"), 1);
    EXPECT_TRUE(shownWithPoster());
}

TEST_F(M3uBackgroundSyncTest, AnAddThatFellBackToThePlaylistIsCompletedInTheBackground) {
    // The panel lists nothing through its API, so the add keeps the playlist; its account answers.
    for (const char* list : {"get_live_streams", "get_vod_streams", "get_series"}) xtream.setBody(list, "[]");
    xtream.http().route("/get.php", 200,
                        "#EXTM3U\n#EXTINF:-1 group-title=\"Filmler\",Film One\n" +
                            xtream.server("/movie/user/pass/201.mkv").toUtf8() + "\n");
    ASSERT_EQ(outcome(c().sources().addM3uUrl("Panel", panelPlaylist())), nullptr);
    ASSERT_TRUE(session().profile());
    EXPECT_EQ(session().profile()->type, PlaylistType::m3u);
    const QString id = session().profile()->id;
    // The add has returned and the session is free again, although the completion may still be
    // running; it does not hold the session busy.
    EXPECT_FALSE(session().busy());
    ASSERT_TRUE(waitUntil(
        [&] { return c().store().isM3uEnrichmentDone(id) && session().profile()->lastSyncedAt.has_value(); }));
    EXPECT_EQ(session().profile()->status, "Active");
    // The session gets the account data before its save must have reached the disk. Waiting for
    // the chain of saves keeps loadProfile() from reading the earlier state.
    ASSERT_TRUE(waitFor(c().store().profileSaveChain()));
    EXPECT_EQ(c().store().loadProfile()->maxConnections, 2);
    // The account sync adds its fields to the profile and leaves the name given at the add.
    EXPECT_EQ(session().profile()->name, "Panel");
    EXPECT_FALSE(catalogBytesOf(id).contains("user/pass"));
}

}  // namespace
}  // namespace oxlen::test
