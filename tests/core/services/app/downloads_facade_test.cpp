/*
 * Runs DownloadsFacade over a real AppCore with folders on disk, and checks ids, sizes, pending
 * figures and transfers. A test seeds the download controller through restore(), picks the active
 * source with setActive() and then reads the facade; transfer tests fetch from a local fake HTTP
 * server instead. Both facades share one download controller: the fixture's own, whose lookups and
 * feature counter are scripted, and the one AppCore holds. Files are looked up on disk when asked
 * for, so several tests delete them behind the facade's back.
 */
#include "core/services/app/downloads_facade.h"

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/app_core.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/settings_controller.h"
#include "core/services/downloads/download_file_names.h"
#include "core/services/downloads/download_service.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"

#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace oxlen;

namespace {

// An item on the media server unless its address is given.
MediaItemPtr media(const QString& id, MediaKind kind = MediaKind::movie, std::optional<QString> parent = std::nullopt,
                   const QString& url = {}) {
    return test::item(
        id, kind,
        {.url = url.isEmpty() ? QStringLiteral("http://media.example/") + id + QStringLiteral(".mkv") : url,
         .parentId = std::move(parent)});
}

PlaylistProfile profile(const QString& id) {
    PlaylistProfile p;
    p.id = id;
    p.name = id;
    p.type = PlaylistType::xtream;
    p.endpoint = QStringLiteral("http://panel.example");
    return p;
}

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper but not the calling
// test, which goes on and fails at its own checks.
void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile::open() does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// QSet has no fixed order, so the ids are sorted before they are compared with a list.
QStringList sorted(const QSet<QString>& set) {
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

// The controller over SQLite preferences and folders in a temporary folder, and a second facade
// over its parts whose playback lookups the test scripts: a record passes when its owner is the
// active source.
class DownloadsFacadeTest : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // The controller is built first, since the facade's parts are taken from it. The lambdas read
    // the active source at each call, so setActive() takes effect without building the facade
    // again.
    DownloadsFacadeTest() {
        AppEnvironment env = environment();
        controller = std::make_unique<AppCore>(nullptr, crashReporting, env);
        facade = std::make_unique<oxlen::DownloadsFacade>(DownloadsFacadeParts{
            .session = c().session(),
            .downloads = c().downloadController(),
            .imageCache = imageCache,
            .notify = [this] { c().notify(AppDomain::downloads); },
            .downloadFor = [this](const MediaItem& item) -> std::optional<DownloadRecord> {
                // Records are looked up by owner and item id together, so the same item downloaded
                // under another source is not found. The result is copied out of the controller's
                // list.
                const DownloadRecord* found = c().downloadController().downloads().find({activeId(), item.id()});
                if (!found) return std::nullopt;
                return *found;
            },
            .isFromCurrentSource = [this](const DownloadRecord& record) { return record.profileId() == activeId(); },
            .mark = [this](UsageFeature feature) { marks.append(usageFeatureKey(feature)); },
        });
    }
    // The facade is released before the controller whose parts it works on.
    ~DownloadsFacadeTest() override {
        facade.reset();
        controller.reset();
    }

    AppCore& c() { return *controller; }
    oxlen::DownloadsFacade& f() { return *facade; }
    // Gives nothing when no source is active, which is different from a source with an empty id.
    // Records without an owner are matched against that same "nothing".
    std::optional<QString> activeId() const {
        if (!controller->session().profile()) return std::nullopt;
        return controller->session().profile()->id;
    }
    // Sets the profile directly on the controller's session, without the source operations and
    // without a notification. The facade must therefore read the session afresh instead of waiting
    // for a change signal.
    void setActive(const std::optional<QString>& id) {
        const_cast<AppSession&>(c().session()).setProfile(id ? std::optional(profile(*id)) : std::nullopt);
    }
    QString downloadsDir() { return folders.cache + QStringLiteral("/downloads"); }
    // A completed download whose file holds `bytes` bytes (none: the file is not there).
    DownloadRecord record(const MediaItemPtr& item, const std::optional<QString>& owner, std::optional<int> bytes,
                          qint64 createdMs = 1700000000000) {
        // The path uses the download code's own naming for item and owner, so the record points to
        // where a real download would have put its file.
        const QString path = downloadsDir() + u'/' + downloadFileName(*item, owner);
        if (bytes) writeFile(path, QByteArray(*bytes, 'x'));
        return DownloadRecord({.item = item,
                               .filePath = path,
                               .createdAt = QDateTime::fromMSecsSinceEpoch(createdMs),
                               .profileId = owner});
    }
    // Feeds the controller as start-up does: completed records, the unfinished items, and the
    // owners of those items as a separate option. Both pending arguments come from one vector, so
    // each item has its owner entry.
    void restore(std::vector<DownloadRecord> records, std::vector<PendingDownload> pending = {}) {
        MediaList items;
        for (const PendingDownload& p : pending) items.push_back(p.item);
        auto done =
            c().downloadController().initialize(std::move(records), std::move(items), {.pendingOwners = pending});
        // The controller may still be looking at the files until this ends, so tests change the
        // disk after restore() and not during it.
        test::await(done);
    }
    // Deleted outside the application after the start-up restore.
    void deleteOutside(const DownloadRecord& r) { ASSERT_TRUE(QFile::remove(r.filePath())); }

    std::unique_ptr<AppCore> controller;
    std::unique_ptr<oxlen::DownloadsFacade> facade;
    // Usage keys in the order they were counted. Calls through the controller's own facade do not
    // end up here.
    QStringList marks;
};

// An episode marks itself and its series, so a series row can show that something of it is
// downloaded. Account series are listed under "series-" ids, so parent "12" marks "series-12",
// while "series-13" is not prefixed again and the playlist parent "show" stays as it is.
TEST_F(DownloadsFacadeTest, DownloadedEpisodesMarkTheirSeriesUnderTheSeriesItemsId) {
    const struct {
        const char* what;
        MediaItemPtr item;
        QStringList marked;
    } cases[] = {
        {"an account episode: its parent as the series id",
         media("episode-5", MediaKind::episode, "12", "oxlen-xtream://episode/5.mkv"),
         {"episode-5", "series-12"}},
        {"an account parent already prefixed",
         media("episode-6", MediaKind::episode, "series-13", "oxlen-xtream://episode/6.mkv"),
         {"episode-6", "series-13"}},
        {"a playlist episode: its parent unchanged", media("e7", MediaKind::episode, "show"), {"e7", "show"}},
        {"an empty parent adds nothing", media("e8", MediaKind::episode, QString()), {"e8"}},
        {"a movie", media("m1"), {"m1"}},
    };
    std::vector<DownloadRecord> records;
    QStringList all;
    for (const auto& k : cases) {
        records.push_back(record(k.item, QString("a"), 3));
        // No id occurs in two cases, so the joined list, once sorted, can be compared directly
        // with the set.
        all += k.marked;
    }
    // No source is active in this test, so the records are not narrowed down to one owner.
    restore(records);
    all.sort();
    const QSet<QString> marked = f().downloadedIdSet();
    EXPECT_EQ(sorted(marked), all);
    for (const auto& k : cases)
        for (const QString& id : k.marked) EXPECT_TRUE(marked.contains(id)) << k.what << ": " << id.toStdString();
}

TEST_F(DownloadsFacadeTest, TheMarkedIdsFollowTheActiveSourceAndTheFilesOnDisk) {
    const DownloadRecord onA = record(media("m1"), QString("a"), 3);
    const DownloadRecord onB = record(media("m2"), QString("b"), 3);
    // A record without an owner. It counts while no source is active and belongs to none of the
    // sources a, b and c.
    const DownloadRecord legacy = record(media("m3"), std::nullopt, 3);
    const DownloadRecord goneLater = record(media("m4"), QString("a"), 3);
    restore({onA, onB, legacy, goneLater});
    // The file was there when the records were restored, so the record survives. Only a look at
    // the disk at query time can tell that m4 is gone.
    deleteOutside(goneLater);
    const struct {
        std::optional<QString> active;
        QStringList marked;
    } cases[] = {
        {std::nullopt, {"m1", "m2", "m3"}},  // every source's
        {QString("a"), {"m1"}},
        {QString("b"), {"m2"}},
        {QString("c"), {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.active.value_or("none").toStdString());
        setActive(k.active);
        EXPECT_EQ(sorted(f().downloadedIdSet()), k.marked);
    }
    // The loop ended on source "c", so the source is set again before the single-item checks.
    setActive(QString("a"));
    EXPECT_TRUE(f().isDownloaded(*media("m1")));
    EXPECT_FALSE(f().isDownloaded(*media("m4")));  // the record is there, its file is not
    EXPECT_FALSE(f().isDownloaded(*media("m2")));  // another source's
    EXPECT_EQ(f().downloads().size(), 4u);         // every record, of every source
}

// Sizes come from the files and not from the records: 1000 + 234 + 50 = 1284 bytes in 3 files,
// then 1234 in 2 once the 50-byte file is deleted.
TEST_F(DownloadsFacadeTest, TheStorageSummaryMeasuresEveryFileStillThere) {
    const DownloadRecord a = record(media("m1"), QString("a"), 1000);
    const DownloadRecord b = record(media("m2"), QString("b"), 234);
    const DownloadRecord gone = record(media("m3"), QString("a"), 50);
    restore({a, b, gone});
    EXPECT_EQ(test::await(f().getDownloadStorageSummary()), (DownloadStorageSummary{1284, 3}));
    deleteOutside(gone);
    setActive(QString("a"));  // not restricted to the active source
    EXPECT_EQ(test::await(f().getDownloadStorageSummary()), (DownloadStorageSummary{1234, 2}));
    // The record of "a" still has a path that exists, but it is now a folder. It must add neither
    // bytes nor a file, which leaves the 234 bytes of m2.
    ASSERT_TRUE(QFile::remove(a.filePath()));
    ASSERT_TRUE(QDir().mkpath(a.filePath()));  // a folder in the file's place is not a file
    EXPECT_EQ(test::await(f().getDownloadStorageSummary()), (DownloadStorageSummary{234, 1}));
}

TEST_F(DownloadsFacadeTest, CompletedDownloadsAreListedNewestFirst) {
    // Creation times 1000, 3000 and 2000 are handed over out of order and under different owners,
    // so neither input order nor owner can produce the expected list.
    restore({record(media("old"), QString("a"), 1, 1000), record(media("new"), QString("b"), 1, 3000),
             record(media("mid"), std::nullopt, 1, 2000)});
    QStringList order;
    for (const DownloadRecord& r : f().downloadedItems()) order.append(r.item()->id());
    EXPECT_EQ(order, (QStringList{"new", "mid", "old"}));
}

TEST_F(DownloadsFacadeTest, PendingFiguresNeverShowAnotherSourcesDownloads) {
    // Part files of three pending downloads; the one of "a" with a known total.
    const MediaItemPtr mine = media("m1"), other = media("m2"), unowned = media("m3");
    // An unfinished download lives beside its final file under the same name plus ".part", and its
    // resume data lies in a second file whose path is derived from the part file.
    const QString minePart = downloadsDir() + u'/' + downloadFileName(*mine, QString("a")) + ".part";
    writeFile(minePart, QByteArray(40, 'x'));
    // The total of 100 comes from this resume file. With 40 bytes in the part file the progress is
    // 40 / 100 = 0.4.
    writeFile(DownloadService::resumeMetaPath(minePart), R"({"v":1,"etag":"\"abc\"","total":100})");
    writeFile(downloadsDir() + u'/' + downloadFileName(*other, QString("b")) + ".part", QByteArray(7, 'x'));
    writeFile(downloadsDir() + u'/' + downloadFileName(*unowned, std::nullopt) + ".part", QByteArray(9, 'x'));
    // Restored pending downloads do not start by themselves; they wait as paused, which is checked
    // below for m1.
    restore({}, {{mine, QString("a")}, {other, QString("b")}, {unowned, std::nullopt}});

    EXPECT_TRUE(f().downloadTotals().isEmpty());  // no active source: none
    EXPECT_TRUE(f().downloadBytes().isEmpty());
    // The count covers the pending downloads of all owners, unlike the byte and total maps, which
    // are empty without an active source.
    EXPECT_EQ(f().activeDownloadCount(), 3);
    setActive(QString("a"));
    EXPECT_EQ(f().downloadTotals(), (QHash<QString, qint64>{{"m1", 100}}));
    EXPECT_EQ(f().downloadBytes(), (QHash<QString, qint64>{{"m1", 40}}));
    EXPECT_EQ(f().activeDownloadCount(), 3);  // all pending downloads
    EXPECT_TRUE(f().isDownloadPaused(*mine));
    EXPECT_TRUE(f().downloadHasKnownTotal(*mine));
    EXPECT_DOUBLE_EQ(f().downloadProgressFor(*mine), 0.4);
    // This variant is optional, so a screen can tell "no known total" from 0 percent. The plain
    // double above cannot express that.
    EXPECT_EQ(f().downloadProgressValue(*mine), 0.4);
    setActive(QString("b"));
    EXPECT_TRUE(f().downloadTotals().isEmpty());  // its total is unknown
    // The part file of b has 7 bytes and no resume file, so it appears in the byte map but not
    // among the totals. The 9 bytes without an owner stay out of both sources' figures.
    EXPECT_EQ(f().downloadBytes(), (QHash<QString, qint64>{{"m2", 7}}));
    EXPECT_FALSE(f().downloadHasKnownTotal(*other));
    EXPECT_EQ(f().downloadProgressValue(*other), std::nullopt);
}

TEST_F(DownloadsFacadeTest, DownloadRowsReachTheTransferAndCountEachStartOrHold) {
    test::FakeHttpServer server;
    const auto served = [&](const QString& id) {
        return media(id, MediaKind::movie, std::nullopt, server.url("/" + id + ".mkv").toString());
    };
    setActive(QString("a"));
    // One slot is what makes the second download wait in the queue.
    c().downloadController().setMaxConcurrent(1);
    const MediaItemPtr slow = served("slow");
    const MediaItemPtr next = served("next");
    // The server stops after 100 of 5000 bytes, so this transfer stays open until the test pauses
    // or cancels it and keeps the slot occupied.
    server.route("/slow.mkv", test::FakeHttpServer::Route{.body = QByteArray(5000, 's'), .stallAfter = 100});
    server.route("/next.mkv", test::FakeHttpServer::Route{.body = QByteArray(3000, 'n')});
    int slowStarted = 0, nextStarted = 0, nextCompleted = 0;
    int progress = 0;
    QObject::connect(&f().downloadProgressListenable(), &ChangeNotifier::changed, [&] { ++progress; });
    // The facade hands out the controller's notifier itself, so listeners are not attached to a
    // copy that would have to forward changes.
    EXPECT_EQ(&f().downloadProgressListenable(), &c().downloadController().progressNotifier());

    // The second argument is called on completion and the third on the actual start. For a queued
    // item the start call comes later, when a slot is free.
    const QFuture<void> runSlow = f().downloadItem(slow, {}, [&] { ++slowStarted; });
    QFuture<void> runNext = f().downloadItem(
        next, [&] { ++nextCompleted; }, [&] { ++nextStarted; });
    EXPECT_EQ(marks, (QStringList{"download", "download"}));  // one start, one hold
    EXPECT_EQ(slowStarted, 1);
    EXPECT_EQ(nextStarted, 0);
    EXPECT_TRUE(f().isDownloading(*slow));
    EXPECT_TRUE(f().isDownloadQueued(*next));
    EXPECT_EQ(f().activeDownloadItems(), (MediaList{slow, next}));
    // Waits until the stalled transfer has delivered all it will, so the figures below no longer
    // move.
    ASSERT_TRUE(test::waitUntil([&] { return f().downloadBytes().value("slow") >= 100; }));
    EXPECT_EQ(f().downloadTotals().value("slow"), 5000);
    EXPECT_GE(progress, 1);
    // The clock moves by hand, and a rate needs elapsed time as well as bytes.
    clock.advance(std::chrono::seconds(2));
    EXPECT_GT(f().downloadBytesPerSecond(*slow), 0.0);

    // A pause takes the rate to zero at once, whatever was measured before.
    f().pauseDownload(*slow);
    EXPECT_TRUE(f().isDownloadPaused(*slow));
    EXPECT_EQ(f().downloadBytesPerSecond(*slow), 0.0);
    int resumedHeld = 0;
    // Resuming continues the run that was paused: the returned future is finished immediately and
    // the start callback is not called. The first future, runSlow, is still the one that ends with
    // the transfer.
    EXPECT_TRUE(f().resumeDownloadAndWait(slow, {}, [&] { ++resumedHeld; }).isFinished());
    EXPECT_EQ(resumedHeld, 0);
    EXPECT_TRUE(f().isDownloading(*slow));
    // Cancelling frees the single slot, which lets the queued item start and run to its end.
    const QFuture<void> cancelled = f().cancelDownloadAndWait(slow);
    ASSERT_TRUE(test::waitFor(cancelled));
    // waitFor() checks that the run ended, not how it ended, which suits a run that was cancelled.
    ASSERT_TRUE(test::waitFor(runSlow));
    test::await(runNext);
    EXPECT_EQ(nextStarted, 1);
    EXPECT_EQ(nextCompleted, 1);
    EXPECT_TRUE(f().isDownloaded(*next));
    EXPECT_FALSE(f().isDownloaded(*slow));
    EXPECT_EQ(f().activeDownloadCount(), 0);
    // The queued one counted again when the queue started it; the resume did not count.
    EXPECT_EQ(marks, (QStringList{"download", "download", "download"}));

    // The two removals.
    const MediaItemPtr more = served("more");
    server.route("/more.mkv", test::FakeHttpServer::Route{.body = QByteArray(10, 'm')});
    // One second later the new download gets a later creation time than "next". The list is newest
    // first, so back() below is "next".
    clock.advance(std::chrono::seconds(1));
    const QFuture<void> runMore = f().downloadItem(more);
    ASSERT_TRUE(test::waitFor(runMore));
    const DownloadRecord nextRecord = f().downloadedItems().back();
    ASSERT_EQ(nextRecord.item()->id(), "next");
    const QFuture<void> removed = f().removeDownload(nextRecord);
    ASSERT_TRUE(test::waitFor(removed));
    EXPECT_FALSE(QFile::exists(nextRecord.filePath()));
    EXPECT_FALSE(f().isDownloaded(*next));
    // Returns how many were removed. "next" has already gone, so "more" is the one left.
    EXPECT_EQ(test::await(f().removeAllDownloads()), 1);
    EXPECT_TRUE(f().downloads().isEmpty());
    // Checks the folder as well as the records, so a leftover part or resume file would fail the
    // test.
    EXPECT_TRUE(QDir(downloadsDir()).isEmpty());

    // A cancel that does not wait.
    server.route("/slow.mkv", test::FakeHttpServer::Route{.body = QByteArray(5000, 's'), .stallAfter = 100});
    const QFuture<void> again = f().downloadItem(slow);
    ASSERT_TRUE(test::waitUntil([&] { return f().downloadBytes().value("slow") >= 100; }));
    f().cancelDownload(slow);
    // The cancel call gives no future back, so the end is seen through the download's own future.
    ASSERT_TRUE(test::waitFor(again));
    EXPECT_EQ(f().activeDownloadCount(), 0);
    // The part file is deleted with the cancel; otherwise a later start would find something to
    // resume.
    EXPECT_FALSE(QFile::exists(downloadsDir() + u'/' + downloadFileName(*slow, QString("a")) + ".part"));
    server.stop();
}

TEST_F(DownloadsFacadeTest, ResumeAllTakesTheActiveSourcesPausedDownloads) {
    test::FakeHttpServer server;
    server.route("/p.mkv", test::FakeHttpServer::Route{.body = QByteArray(20, 'p')});
    const MediaItemPtr paused = media("p", MediaKind::movie, std::nullopt, server.url("/p.mkv").toString());
    const MediaItemPtr theirs = media("q", MediaKind::movie, std::nullopt, server.url("/p.mkv").toString());
    // Both items point to the same address, so a single request on the server proves that just one
    // of them was resumed.
    restore({}, {{paused, QString("a")}, {theirs, QString("b")}});
    setActive(QString("a"));
    EXPECT_TRUE(f().isDownloadPaused(*paused));
    f().resumeAllDownloads();
    ASSERT_TRUE(test::waitUntil([&] { return f().isDownloaded(*paused); }));
    EXPECT_EQ(server.totalRequests(), 1);
    // The download of "b" is left pending, neither started nor dropped.
    EXPECT_TRUE(c().downloadController().hasPendingDownloads(QString("b")));
    server.stop();
}

TEST_F(DownloadsFacadeTest, WhatCanBeDownloaded) {
    const struct {
        MediaKind kind;
        bool downloadable;
    } cases[] = {{MediaKind::movie, true}, {MediaKind::episode, true}, {MediaKind::live, false}};
    // A static function, so the answer depends on the item alone and not on the active source or
    // existing downloads.
    for (const auto& k : cases) EXPECT_EQ(oxlen::DownloadsFacade::canDownload(*media("x", k.kind)), k.downloadable);
}

TEST_F(DownloadsFacadeTest, TheArtworkCacheIsMeasuredAndClearedWithANotification) {
    writeFile(folders.cache + "/image_cache/abc.jpg", QByteArray(321, 'x'));
    // At least 321 bytes, as the test does not assume that the cache holds nothing else.
    EXPECT_GE(test::await(f().getImageCacheBytes()), 321);
    // Taken before the clearing starts, so a notification sent early in the call is counted too.
    const qint64 count = c().state().changeCount();
    auto cleared = f().clearImageCache();
    test::await(cleared);
    EXPECT_GT(c().state().changeCount(), count);
    EXPECT_EQ(test::await(f().getImageCacheBytes()), 0);
}

// The settings have one way, the settings controller; its changes reach the store and the downloads.
TEST_F(DownloadsFacadeTest, SettingsAreReadFromAndSavedThroughTheSettingsController) {
    // Waits for each save to finish before the next begins, so the store is up to date when the
    // checks read it.
    auto saved = [](QFuture<void> done) { test::await(done); };
    saved(c().settings().setTheme(ThemeMode::light));
    saved(c().settings().setLanguage("de"));
    saved(c().settings().setResumePreference("always"));
    saved(c().settings().setAutoNextEpisode(true));
    saved(c().settings().setSubtitleFontSize(48));
    saved(c().settings().setAutoRefreshInterval(12));
    saved(c().settings().setCrashReportingEnabled(false));
    saved(c().settings().setWifiOnlyDownload(true));
    EXPECT_EQ(c().settings().themeMode(), ThemeMode::light);
    EXPECT_EQ(c().settings().languageCode(), "de");
    // Compared with what the store reads back and not with the text passed in, so this checks that
    // both sides agree.
    EXPECT_EQ(c().settings().resumePreference(), c().store().loadResumePreference());
    EXPECT_TRUE(c().settings().autoNextEpisode());
    EXPECT_EQ(c().settings().subtitleFontSize(), c().store().loadSubtitleFontSize());
    EXPECT_EQ(c().settings().autoRefreshInterval(), 12);
    EXPECT_FALSE(c().settings().crashReportingEnabled());
    EXPECT_TRUE(c().settings().wifiOnlyDownload());
    // A saved setting has to reach the running download controller and not just the store.
    EXPECT_TRUE(c().downloadController().wifiOnly());
    // These two were not set above, so they show the defaults.
    EXPECT_EQ(c().settings().maxConcurrentDownloads(), 2);
    EXPECT_EQ(c().settings().videoOutput(), "auto");
    EXPECT_EQ(c().store().loadTheme(), "light");
    EXPECT_EQ(c().store().loadAutoRefreshInterval(), 12);
}

TEST_F(DownloadsFacadeTest, TheControllersFacadeMarksEverySourcesDownloadsWithoutAnActiveSource) {
    restore({record(media("m1"), QString("a"), 3), record(media("m2"), QString("b"), 3)});
    // Uses the facade that AppCore built for itself, whose lookups are not scripted. setActive()
    // is not called, so downloads of both owners count.
    EXPECT_EQ(sorted(c().downloads().downloadedIdSet()), (QStringList{"m1", "m2"}));
    EXPECT_EQ(c().downloads().downloadedItems().size(), 2u);
}

}  // namespace
