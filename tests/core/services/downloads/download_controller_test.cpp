#include "core/services/downloads/download_controller.h"

#include "core/services/downloads/download_file_names.h"

#include "support/futures.h"
#include "support/items.h"
#include "support/locked_file.h"
#include "support/manual_time.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"
#include "support/scripted_messenger.h"
#include "support/storage_failures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace oxlen;
using oxlen::test::waitFor;

namespace {

MediaItemPtr movie(const QString& id, const QString& url = QStringLiteral("http://h/movie/1.mkv")) {
    return test::movie(id, {.name = QStringLiteral("Film ") + id, .url = url});
}

MediaItemPtr channel(const QString& id) {
    return test::channel(id, {.name = QStringLiteral("Kanal"), .url = QStringLiteral("http://h/live/1.ts")});
}

QJsonObject objectOf(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

QJsonObject pendingEntry(const MediaItemPtr& item, const std::optional<QString>& owner) {
    return objectOf(pendingDownloadToJson({item, owner}));
}

QJsonObject recordEntry(const MediaItemPtr& item, const QString& path, const std::optional<QString>& owner) {
    return objectOf(DownloadRecord({.item = item,
                                    .filePath = path,
                                    .createdAt = QDateTime::fromMSecsSinceEpoch(1700000000000),
                                    .profileId = owner})
                        .toJson());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// One controller over SQLite preferences and download folders in a temporary folder.
class DownloadControllerTest : public ::testing::Test {
protected:
    explicit DownloadControllerTest(bool sqlite = true)
        : folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))},
          store(sqlite ? LocalStore::sqlitePreferencesIn(folders.support) : memoryPrefs.opener(), keyring, folders),
          service(*http, folders, timers),
          controller(
              connectivity, service, [this] { return activeSource; }, keepAlive, [this] { ++notified; },
              [this](const MediaItemPtr& item) {
                  resolved.push_back(item);
                  return readyFuture(QStringLiteral("http://resolved/") + item->id());
              },
              store, clock, timers) {}

    QString downloadsDir() const { return service.defaultDownloadsDirectory(); }
    QString legacyDir() const { return service.legacyDownloadsDirectories().value(0); }
    QString pathFor(const MediaItemPtr& item, const std::optional<QString>& owner, const QString& folder = {}) const {
        return (folder.isEmpty() ? downloadsDir() : folder) + QLatin1Char('/') + downloadFileName(*item, owner);
    }

    void initializeFromStore() {
        auto done = controller.initialize(readStoredDownloads(store, clock));
        test::await(done);
    }

    QTemporaryDir dir;
    test::ManualClock clock;
    test::ManualTimers timers{&clock};
    StoreFolders folders;
    test::MemoryPreferencesStore memoryPrefs;
    test::MemorySecureStore keyring;
    test::RecordedStorageFailures failures;
    LocalStore store;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    DownloadService service;
    test::ScriptedMessenger messenger;
    DesktopDownloadKeepAlive keepAlive{&messenger};
    test::ScriptedConnectivity connectivity;
    std::optional<QString> activeSource;
    int notified = 0;
    std::vector<MediaItemPtr> resolved;
    DownloadController controller;
};

TEST_F(DownloadControllerTest, FoldersAreTheCacheDownloadsFolderAndTheOlderSupportOne) {
    EXPECT_EQ(downloadsDir(), folders.cache + QStringLiteral("/downloads"));
    EXPECT_EQ(service.legacyDownloadsDirectories(), QStringList{folders.support + QStringLiteral("/downloads")});
    EXPECT_FALSE(QFileInfo::exists(downloadsDir()));
}

TEST_F(DownloadControllerTest, StartUpKeepsRecordsWhoseFileIsInPlaceAndWritesUnreadableEntriesBack) {
    const MediaItemPtr kept = movie("kept");
    const MediaItemPtr legacy = movie("legacy");
    const MediaItemPtr gone = movie("gone");
    const MediaItemPtr empty = movie("empty");
    const MediaItemPtr nested = movie("nested");
    writeFile(pathFor(kept, "src"), "video");
    writeFile(pathFor(legacy, std::nullopt, legacyDir()), "video");
    writeFile(pathFor(empty, "src"), "");
    writeFile(downloadsDir() + "/sub/nested.mkv", "video");
    const QJsonObject textItem{{"item", "not an object"}, {"filePath", "/x"}};
    store.saveDownloads({recordEntry(kept, pathFor(kept, "src"), QStringLiteral("src")), textItem,
                         recordEntry(legacy, pathFor(legacy, std::nullopt, legacyDir()), std::nullopt),
                         recordEntry(gone, pathFor(gone, "src"), QStringLiteral("src")),
                         recordEntry(empty, pathFor(empty, "src"), QStringLiteral("src")),
                         recordEntry(nested, downloadsDir() + "/sub/nested.mkv", QStringLiteral("src")),
                         recordEntry(kept, pathFor(kept, "src") + ".part", QStringLiteral("src"))});
    const QJsonObject numericOwner = pendingEntry(movie("p7"), std::nullopt);
    QJsonObject badPending = numericOwner;
    badPending.insert("profileId", 7);
    store.savePendingDownloads({badPending});

    initializeFromStore();

    ASSERT_EQ(controller.downloads().size(), 2u);
    EXPECT_TRUE(controller.downloads().contains({QStringLiteral("src"), "kept"}));
    EXPECT_TRUE(controller.downloads().contains({std::nullopt, "legacy"}));
    EXPECT_EQ(controller.downloads().find({std::nullopt, "legacy"})->filePath(),
              pathFor(legacy, std::nullopt, legacyDir()));
    EXPECT_TRUE(QFileInfo::exists(pathFor(empty, "src")));  // dropped from the list, left on disk

    const QList<QJsonObject> stored = store.loadDownloads();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].value("item").toObject().value("id").toString(), "kept");
    EXPECT_EQ(stored[1].value("item").toObject().value("id").toString(), "legacy");
    EXPECT_FALSE(stored[1].contains("profileId"));
    EXPECT_EQ(stored[2], textItem);
    EXPECT_EQ(controller.unreadablePending(), QList<QJsonObject>{badPending});
    EXPECT_TRUE(controller.pendingItems().empty());
    EXPECT_FALSE(controller.persistenceFailed());
}

TEST_F(DownloadControllerTest, StartUpRestoresPendingDownloadsPausedWithTheProgressOfTheirPartFiles) {
    const MediaItemPtr partial = movie("partial");
    const MediaItemPtr fresh = movie("fresh");
    const MediaItemPtr finished = movie("finished");
    const MediaItemPtr live = channel("live");
    const MediaItemPtr foreign = movie("foreign");
    const QString partPath = pathFor(partial, "src") + ".part";
    writeFile(partPath, QByteArray(250, 'x'));
    writeFile(partPath + ".meta", R"({"v":1,"etag":"\"abc\"","total":1000})");
    writeFile(pathFor(finished, "src"), "video");
    writeFile(pathFor(foreign, "other") + ".part", QByteArray(10, 'x'));
    writeFile(downloadsDir() + "/orphan.mkv-orphan.part", "x");
    writeFile(downloadsDir() + "/orphan.mkv-orphan.part.meta", "{}");
    writeFile(downloadsDir() + "/unknown.mkv", "video");
    store.savePendingDownloads({pendingEntry(partial, "src"), pendingEntry(fresh, "src"), pendingEntry(partial, "src"),
                                pendingEntry(finished, "src"), pendingEntry(live, "src"),
                                pendingEntry(foreign, "other")});

    initializeFromStore();

    ASSERT_EQ(controller.pendingItems().size(), 3u);
    EXPECT_TRUE(controller.pendingItems().contains({QStringLiteral("src"), "partial"}));
    EXPECT_TRUE(controller.pendingItems().contains({QStringLiteral("src"), "fresh"}));
    EXPECT_TRUE(controller.pendingItems().contains({QStringLiteral("other"), "foreign"}));
    const DownloadRecord* record = controller.downloads().find({QStringLiteral("src"), "finished"});
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->createdAt(), clock.now());
    EXPECT_EQ(record->filePath(), pathFor(finished, "src"));

    activeSource = QStringLiteral("src");
    EXPECT_TRUE(controller.isDownloadPaused(*partial));
    EXPECT_FALSE(controller.isDownloading(*partial));
    EXPECT_DOUBLE_EQ(controller.downloadProgressFor(*partial), 0.25);
    EXPECT_TRUE(controller.hasKnownTotal(*partial));
    EXPECT_EQ(controller.receivedBytes({QStringLiteral("src"), "partial"}), 250);
    EXPECT_DOUBLE_EQ(controller.downloadProgressFor(*fresh), 0.0);
    EXPECT_EQ(controller.activeDownloadItems().size(), 2u);
    EXPECT_EQ(controller.activeDownloadCount(), 3);

    EXPECT_FALSE(QFileInfo::exists(downloadsDir() + "/orphan.mkv-orphan.part"));
    EXPECT_FALSE(QFileInfo::exists(downloadsDir() + "/orphan.mkv-orphan.part.meta"));
    EXPECT_TRUE(QFileInfo::exists(downloadsDir() + "/unknown.mkv"));
    EXPECT_TRUE(QFileInfo::exists(partPath));
    EXPECT_TRUE(QFileInfo::exists(partPath + ".meta"));

    EXPECT_EQ(store.loadPendingDownloads().size(), 3);
    EXPECT_EQ(store.loadDownloads().size(), 1);
    // Nothing resumes by itself, so the computer may sleep.
    oxlen::test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(messenger.calls.empty());
}

TEST_F(DownloadControllerTest, FilesUnderTheOlderCutOfALongNameTakeTheCurrentName) {
    // The older builds cut the whole name, prefix included, to 120: the id suffix was lost.
    const QString longName(150, QLatin1Char('n'));
    const auto named = [&](const QString& id) {
        MediaItemData d;
        d.id = id;
        d.name = longName;
        d.kind = MediaKind::movie;
        d.url = QStringLiteral("http://h/movie/1.mkv");
        return makeItem(d);
    };
    const MediaItemPtr done = named("done");
    const MediaItemPtr partial = named("partial");
    const auto olderName = [](const MediaItemPtr& item) {
        const QString text = item->id() + "_" + item->name() + ".mkv";
        return (downloadIdHash("src").left(8) + "_" + safeDownloadFileName(text, 120, item->id())).left(120);
    };
    ASSERT_NE(olderName(done), downloadFileName(*done, "src"));
    writeFile(downloadsDir() + "/" + olderName(done), "video");
    writeFile(downloadsDir() + "/" + olderName(partial) + ".part", QByteArray(5, 'x'));
    store.savePendingDownloads({pendingEntry(done, "src"), pendingEntry(partial, "src")});

    initializeFromStore();

    const DownloadRecord* record = controller.downloads().find({QStringLiteral("src"), "done"});
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->filePath(), pathFor(done, "src"));
    EXPECT_TRUE(QFileInfo::exists(pathFor(partial, "src") + ".part"));
    EXPECT_EQ(controller.receivedBytes({QStringLiteral("src"), "partial"}), 5);
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(DownloadControllerTest, AMetaFileThatCannotBeTrustedLeavesTheTotalUnknown) {
    const QByteArray metas[] = {
        R"({"v":2,"etag":"\"abc\"","total":1000})",
        R"({"v":1,"etag":"W/\"abc\"","total":1000})",
        R"({"v":1,"etag":"\"abc\"","total":100})",  // not above the part file's length
        R"({"v":1,"etag":"\"abc\"","total":"1000"})",
        QByteArray(R"({"v":1,"etag":"\"abc\"","total":1000,"pad":")") + QByteArray(1000, 'p') + "\"}",
    };
    std::vector<MediaItemPtr> items;
    QList<QJsonObject> pending;
    for (int i = 0; i < int(std::size(metas)); ++i) {
        items.push_back(movie(QStringLiteral("m%1").arg(i)));
        const QString part = pathFor(items.back(), std::nullopt) + ".part";
        writeFile(part, QByteArray(100, 'x'));
        writeFile(part + ".meta", metas[i]);
        pending.append(pendingEntry(items.back(), std::nullopt));
    }
    store.savePendingDownloads(pending);
    initializeFromStore();
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_FALSE(controller.hasKnownTotal(*items[i])) << i;
        EXPECT_EQ(controller.receivedBytes({std::nullopt, items[i]->id()}), 100) << i;
    }
}

TEST_F(DownloadControllerTest, TheFirstPartFileFoundDecidesEvenWhenItIsEmpty) {
    const MediaItemPtr emptyFirst = movie("e");
    const MediaItemPtr legacyOnly = movie("l");
    writeFile(pathFor(emptyFirst, std::nullopt) + ".part", "");
    writeFile(pathFor(emptyFirst, std::nullopt, legacyDir()) + ".part", QByteArray(40, 'x'));
    writeFile(pathFor(legacyOnly, std::nullopt, legacyDir()) + ".part", QByteArray(40, 'x'));
    store.savePendingDownloads({pendingEntry(emptyFirst, std::nullopt), pendingEntry(legacyOnly, std::nullopt)});
    initializeFromStore();
    EXPECT_EQ(controller.receivedBytes({std::nullopt, "e"}), std::nullopt);
    EXPECT_EQ(controller.receivedBytes({std::nullopt, "l"}), 40);
    EXPECT_TRUE(QFileInfo::exists(pathFor(legacyOnly, std::nullopt, legacyDir()) + ".part"));
}

TEST_F(DownloadControllerTest, AResumeThatCannotStartLeavesTheDownloadPausedAndCancellable) {
    // Kept at start-up for its part file, though a channel cannot be downloaded.
    const MediaItemPtr live = channel("live");
    writeFile(pathFor(live, std::nullopt) + ".part", "half");
    store.savePendingDownloads({pendingEntry(live, std::nullopt)});
    initializeFromStore();
    ASSERT_TRUE(controller.isDownloadPaused(*live));

    int reported = 0;
    const auto report = [&] { ++reported; };
    EXPECT_TRUE(controller.resumeDownloadAndWait(live, report, report).isFinished());
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(controller.isDownloadPaused(*live));
    EXPECT_FALSE(controller.isDownloading(*live));

    auto cancel = controller.cancelDownloadAndWait(live);
    ASSERT_TRUE(waitFor(cancel));
    EXPECT_NO_THROW(cancel.waitForFinished());
    EXPECT_TRUE(controller.pendingItems().isEmpty());
    EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
    EXPECT_FALSE(QFile::exists(pathFor(live, std::nullopt) + ".part"));
}

TEST_F(DownloadControllerTest, InitializeRunsOnceAndAFailedCallLeavesTheNextOneFree) {
    initializeFromStore();
    EXPECT_TRUE(controller.isInitialized());
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto again = controller.initialize({}, {});
        ASSERT_TRUE(waitFor(again));
        EXPECT_THROW(again.waitForFinished(), DownloadStateError);
    }
}

TEST_F(DownloadControllerTest, PendingItemsWithoutOwnersAreOwnedByNoneAndALaterRecordOfOneKeyWins) {
    const MediaItemPtr first = movie("same");
    const MediaItemPtr second = movie("same", QStringLiteral("http://h/movie/2.mkv"));
    writeFile(downloadsDir() + "/one.mkv", "1");
    writeFile(downloadsDir() + "/two.mkv", "2");
    std::vector<DownloadRecord> records;
    for (const auto& [item, name] : {std::pair{first, "one.mkv"}, std::pair{second, "two.mkv"}})
        records.emplace_back(DownloadRecordFields{.item = item,
                                                  .filePath = downloadsDir() + "/" + name,
                                                  .createdAt = clock.now(),
                                                  .profileId = QStringLiteral("src")});
    auto done = controller.initialize(records, {movie("loose")});
    test::await(done);
    ASSERT_EQ(controller.downloads().size(), 1u);
    EXPECT_EQ(controller.downloads().front().second.filePath(), downloadsDir() + "/two.mkv");
    EXPECT_TRUE(controller.pendingItems().contains({std::nullopt, "loose"}));
    EXPECT_TRUE(controller.hasPendingDownloads(std::nullopt));
    EXPECT_FALSE(controller.hasPendingDownloads(QStringLiteral("src")));
}

TEST_F(DownloadControllerTest, PendingAndRunningAreAskedPerOwnerAndNoneMatchesOnlyNone) {
    writeFile(pathFor(movie("a"), "src") + ".part", "x");
    store.savePendingDownloads({pendingEntry(movie("a"), "src"), pendingEntry(movie("b"), std::nullopt)});
    initializeFromStore();
    const std::pair<std::optional<QString>, bool> cases[] = {
        {QStringLiteral("src"), true}, {std::nullopt, true}, {QStringLiteral("other"), false}, {QString(), false}};
    for (const auto& [owner, pending] : cases) {
        EXPECT_EQ(controller.hasPendingDownloads(owner), pending) << owner.value_or("<none>").toStdString();
        // Restored downloads are paused: none of them runs.
        EXPECT_FALSE(controller.hasRunningDownloads(owner));
    }
}

TEST_F(DownloadControllerTest, PendingItemsAreStoredWithoutTheirSecrets) {
    const MediaItemPtr secret = movie("s", QStringLiteral("http://h/movie/user/pass/5.mkv"));
    // The repeated entry makes the start-up store the pending list again.
    store.savePendingDownloads({pendingEntry(secret, "src"), pendingEntry(secret, "src")});
    initializeFromStore();
    const QList<QJsonObject> stored = store.loadPendingDownloads();
    ASSERT_EQ(stored.size(), 1);
    const QString url = stored[0].value("item").toObject().value("url").toString();
    EXPECT_FALSE(url.contains("pass")) << url.toStdString();
    EXPECT_EQ(controller.pendingItems().find({QStringLiteral("src"), "s"})->get()->url(), secret->url());
}

TEST_F(DownloadControllerTest, WifiOnlyFollowsTheConnectionAndStopsListeningWhenSwitchedOff) {
    connectivity.current = {ConnectionKind::mobile};
    controller.setWifiOnly(true);
    EXPECT_TRUE(controller.wifiOnly());
    EXPECT_EQ(connectivity.listening(), 1);
    ASSERT_TRUE(oxlen::test::waitUntil([&] { return controller.policyPaused(); }));
    connectivity.change({ConnectionKind::ethernet});
    EXPECT_FALSE(controller.policyPaused());
    connectivity.change({ConnectionKind::none});
    EXPECT_TRUE(controller.policyPaused());
    controller.setWifiOnly(true);  // again: still one listener
    EXPECT_EQ(connectivity.listening(), 1);
    controller.setWifiOnly(false);
    EXPECT_FALSE(controller.policyPaused());
    EXPECT_EQ(connectivity.listening(), 0);
}

TEST_F(DownloadControllerTest, AnAnswerForAnOlderSwitchIsDropped) {
    connectivity.current = {ConnectionKind::mobile};
    controller.setWifiOnly(true);
    controller.setWifiOnly(false);
    oxlen::test::spin(std::chrono::milliseconds(20));
    EXPECT_FALSE(controller.policyPaused());
}

TEST_F(DownloadControllerTest, TheLimitOfParallelDownloadsIsClamped) {
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {3, 3}, {5, 5}, {9, 5}};
    for (const auto& [given, kept] : cases) {
        controller.setMaxConcurrent(given);
        EXPECT_EQ(controller.maxConcurrent(), kept) << given;
    }
}

TEST_F(DownloadControllerTest, APartialFileMovesToItsNewNameInEveryFolderOrNowhere) {
    const MediaItemPtr oldItem = movie("m3u-1-abc");
    const MediaItemPtr newItem = movie("m3u-v2-def");
    const QString oldPart = downloadFileName(*oldItem, "src") + ".part";
    const QString newPart = downloadFileName(*newItem, "src") + ".part";
    writeFile(downloadsDir() + "/" + oldPart, "new");
    writeFile(downloadsDir() + "/" + oldPart + ".meta", "{}");
    writeFile(legacyDir() + "/" + oldPart, "old");
    EXPECT_TRUE(controller.movePartialFile(*oldItem, *newItem, QStringLiteral("src"), QStringLiteral("src")));
    EXPECT_TRUE(QFileInfo::exists(downloadsDir() + "/" + newPart));
    EXPECT_TRUE(QFileInfo::exists(legacyDir() + "/" + newPart));
    EXPECT_FALSE(QFileInfo::exists(downloadsDir() + "/" + oldPart));
    EXPECT_TRUE(QFileInfo::exists(downloadsDir() + "/" + oldPart + ".meta"));  // the meta keeps its name

    // A folder holding both names blocks every rename.
    writeFile(downloadsDir() + "/" + oldPart, "again");
    writeFile(legacyDir() + "/" + oldPart, "again");
    QFile::remove(downloadsDir() + "/" + newPart);
    EXPECT_FALSE(controller.movePartialFile(*oldItem, *newItem, QStringLiteral("src"), QStringLiteral("src")));
    EXPECT_TRUE(QFileInfo::exists(downloadsDir() + "/" + oldPart));
    EXPECT_TRUE(QFileInfo::exists(legacyDir() + "/" + oldPart));

    EXPECT_TRUE(controller.movePartialFile(*oldItem, *oldItem, QStringLiteral("src"), QStringLiteral("src")));
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(DownloadControllerTest, ALinkOfTheNewNameBlocksTheMoveEvenWhenItLeadsNowhere) {
    const MediaItemPtr oldItem = movie("old");
    const MediaItemPtr newItem = movie("new");
    const QString oldPart = downloadsDir() + "/" + downloadFileName(*oldItem, std::nullopt) + ".part";
    const QString newPart = downloadsDir() + "/" + downloadFileName(*newItem, std::nullopt) + ".part";
    writeFile(oldPart, "x");
    ASSERT_TRUE(QFile::link(dir.filePath("missing"), newPart));
    EXPECT_FALSE(controller.movePartialFile(*oldItem, *newItem, std::nullopt, std::nullopt));
    EXPECT_TRUE(QFileInfo::exists(oldPart));
    EXPECT_TRUE(QFileInfo(newPart).isSymLink());
}

TEST_F(DownloadControllerTest, TheAddressResolverIsTheOneGivenAndNativeResumesEndAtOnce) {
    const MediaItemPtr item = movie("r");
    auto url = controller.resolveMediaUrl(item);
    ASSERT_TRUE(waitFor(url));
    EXPECT_EQ(url.result(), "http://resolved/r");
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0], item);
    EXPECT_TRUE(controller.resumeNativeActiveDownloads().isFinished());
}

TEST_F(DownloadControllerTest, ResumingTheAppAsksForNoKeepAwakeWhileNothingRuns) {
    initializeFromStore();
    controller.onAppResumed();
    oxlen::test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(messenger.calls.empty());
    EXPECT_FALSE(controller.keepAwake().isActive());
}

// ---- Reset, removal and preparing a source's items ----

QStringList storedUrls(const QList<QJsonObject>& entries) {
    QStringList urls;
    for (const QJsonObject& entry : entries) urls.append(entry.value("item").toObject().value("url").toString());
    return urls;
}

TEST_F(DownloadControllerTest, ResetForgetsEverythingSavesEmptyListsDeletesNoFileAndLetsStartUpRunAgain) {
    const MediaItemPtr done = movie("done");
    const MediaItemPtr half = movie("half");
    writeFile(pathFor(done, "src"), "video");
    writeFile(pathFor(half, "src") + ".part", "vid");
    const QJsonObject unreadable{{"item", 7}};
    store.saveDownloads({recordEntry(done, pathFor(done, "src"), QStringLiteral("src")), unreadable});
    store.savePendingDownloads({pendingEntry(half, "src"), unreadable});
    initializeFromStore();
    ASSERT_EQ(controller.downloads().size(), 1u);
    ASSERT_EQ(controller.pendingItems().size(), 1u);
    int progressNotices = 0;
    QObject::connect(&controller.progressNotifier(), &ChangeNotifier::changed, [&] { ++progressNotices; });
    const int before = notified;

    auto reset = controller.reset();
    test::await(reset);
    EXPECT_TRUE(controller.downloads().isEmpty());
    EXPECT_TRUE(controller.pendingItems().isEmpty());
    EXPECT_TRUE(controller.unreadableCompleted().isEmpty());
    EXPECT_FALSE(controller.receivedBytes({QStringLiteral("src"), "half"}));
    EXPECT_TRUE(store.loadDownloads().isEmpty());
    EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
    EXPECT_FALSE(controller.isInitialized());
    EXPECT_GT(notified, before);
    EXPECT_EQ(progressNotices, 1);
    EXPECT_TRUE(QFile::exists(pathFor(done, "src")));
    EXPECT_TRUE(QFile::exists(pathFor(half, "src") + ".part"));
    EXPECT_EQ(timers.armedCount(), 0);
    // Start-up runs again, as after a first start.
    auto again = controller.initialize({}, {});
    ASSERT_TRUE(waitFor(again));
    EXPECT_NO_THROW(again.waitForFinished());
    EXPECT_TRUE(controller.isInitialized());
}

TEST_F(DownloadControllerTest, RemovingASourcesDownloadsTouchesOnlyFilesDirectlyInADownloadFolder) {
    const QString outside = dir.filePath("outside.mkv");
    writeFile(outside, "keep me");
    const MediaItemPtr plain = movie("plain");
    const MediaItemPtr linked = movie("linked");
    const MediaItemPtr folder = movie("folder");
    const MediaItemPtr older = movie("older");
    const MediaItemPtr otherSource = movie("plain");
    const MediaItemPtr paused = movie("paused");
    struct Seed {
        MediaItemPtr item;
        QString owner;
        QString folder;
    };
    const Seed seeds[] = {{plain, "a", downloadsDir()},
                          {linked, "a", downloadsDir()},
                          {folder, "a", downloadsDir()},
                          {older, "a", legacyDir()},
                          {otherSource, "b", downloadsDir()}};
    QList<QJsonObject> records;
    for (const Seed& seed : seeds) {
        writeFile(pathFor(seed.item, seed.owner, seed.folder), "video");
        records.append(recordEntry(seed.item, pathFor(seed.item, seed.owner, seed.folder), seed.owner));
    }
    writeFile(pathFor(plain, "a") + ".part", "stale");
    writeFile(pathFor(paused, "a") + ".part", "half");
    writeFile(pathFor(paused, "a") + ".part.meta", "{}");
    writeFile(pathFor(paused, "b") + ".part", "half");
    store.saveDownloads(records);
    store.savePendingDownloads({pendingEntry(paused, "a"), pendingEntry(paused, "b")});
    initializeFromStore();
    ASSERT_EQ(controller.downloads().size(), 5u);
    // After start-up one file became a link to a file outside, another a folder.
    ASSERT_TRUE(QFile::remove(pathFor(linked, "a")));
    ASSERT_TRUE(QFile::link(outside, pathFor(linked, "a")));
    ASSERT_TRUE(QFile::remove(pathFor(folder, "a")));
    ASSERT_TRUE(QDir().mkpath(pathFor(folder, "a") + "/inside"));

    auto removed = controller.removeProfileDownloads("a");
    test::await(removed);
    EXPECT_TRUE(failures.codes.isEmpty());
    EXPECT_EQ(controller.downloads().size(), 1u);
    EXPECT_TRUE(controller.downloads().contains({QStringLiteral("b"), "plain"}));
    EXPECT_EQ(store.loadDownloads().size(), 1);
    EXPECT_EQ(controller.pendingItems().size(), 1u);
    EXPECT_TRUE(controller.hasPendingDownloads(QStringLiteral("b")));
    EXPECT_EQ(store.loadPendingDownloads().size(), 1);
    for (const QString& gone :
         {pathFor(plain, "a"), pathFor(plain, "a") + ".part", pathFor(linked, "a"), pathFor(older, "a", legacyDir()),
          pathFor(paused, "a") + ".part", pathFor(paused, "a") + ".part.meta"})
        EXPECT_FALSE(QFileInfo(gone).exists() || QFileInfo(gone).isSymLink()) << gone.toStdString();
    EXPECT_EQ(QFileInfo(outside).size(), 7);
    EXPECT_TRUE(QFileInfo(pathFor(folder, "a") + "/inside").isDir());
    EXPECT_TRUE(QFile::exists(pathFor(otherSource, "b")));
    EXPECT_TRUE(QFile::exists(pathFor(paused, "b") + ".part"));
}

TEST_F(DownloadControllerTest, AFileThatCannotBeDeletedIsAFailureOfEachRemovalInItsOwnWay) {
    const MediaItemPtr locked = movie("locked");
    const MediaItemPtr free = movie("free");
    for (const MediaItemPtr& item : {locked, free}) writeFile(pathFor(item, "a"), "video");
    store.saveDownloads({recordEntry(locked, pathFor(locked, "a"), QStringLiteral("a")),
                         recordEntry(free, pathFor(free, "a"), QStringLiteral("a"))});
    initializeFromStore();
    test::LockedFile lock(pathFor(locked, "a"));
    if (!lock.locked()) GTEST_SKIP() << "this file system has no immutable flag";
    const DownloadRecord lockedRecord = *controller.downloads().find({QStringLiteral("a"), "locked"});

    // One record: the error reaches the caller and the record stays.
    auto one = controller.removeDownload(lockedRecord);
    ASSERT_TRUE(waitFor(one));
    EXPECT_ANY_THROW(one.waitForFinished());
    EXPECT_TRUE(controller.downloads().contains({QStringLiteral("a"), "locked"}));

    // All: skipped silently.
    auto all = controller.removeAllDownloads();
    ASSERT_TRUE(waitFor(all));
    EXPECT_EQ(all.result(), 1);
    EXPECT_FALSE(QFile::exists(pathFor(free, "a")));
    EXPECT_TRUE(failures.codes.isEmpty());

    // A source's removal: reported as a clean-up failure, the record kept.
    auto source = controller.removeProfileDownloads("a");
    ASSERT_TRUE(waitFor(source));
    EXPECT_NO_THROW(source.waitForFinished());
    EXPECT_EQ(failures.codes, QStringList{"storage_cleanup_failed"});
    EXPECT_TRUE(controller.downloads().contains({QStringLiteral("a"), "locked"}));
    EXPECT_EQ(store.loadDownloads().size(), 1);
}

TEST_F(DownloadControllerTest, PreparedItemsLiveInMemoryAndEverySaveMasksThemAgain) {
    const QString masked = QStringLiteral("http://h/movie/***/***/5.mkv");
    const QString full = QStringLiteral("http://h/movie/user/pass/5.mkv");
    const MediaItemPtr record = movie("rec", masked);
    const MediaItemPtr pending = movie("pend", masked);
    const MediaItemPtr otherRecord = movie("other", masked);
    const MediaItemPtr otherPending = movie("otherpend", masked);
    const MediaItemPtr unchanged = movie("same");
    writeFile(pathFor(record, "a"), "video");
    writeFile(pathFor(unchanged, "a"), "video");
    writeFile(pathFor(otherRecord, "b"), "video");
    store.saveDownloads({recordEntry(record, pathFor(record, "a"), QStringLiteral("a")),
                         recordEntry(unchanged, pathFor(unchanged, "a"), QStringLiteral("a")),
                         recordEntry(otherRecord, pathFor(otherRecord, "b"), QStringLiteral("b"))});
    store.savePendingDownloads({pendingEntry(pending, "a"), pendingEntry(otherPending, "b")});
    initializeFromStore();
    const MediaItemPtr sameBefore = controller.downloads().find({QStringLiteral("a"), "same"})->item();
    QStringList seen;
    const auto restore = [&](const MediaItemPtr& item) {
        seen.append(item->id());
        if (!item->url().contains("***")) return item;
        return makeItem(item->copyWith({.url = full}));
    };

    int before = notified;
    controller.prepareOwnerItems("a", restore);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"pend", "rec", "same"}));
    EXPECT_GT(notified, before);
    EXPECT_EQ(controller.downloads().find({QStringLiteral("a"), "rec"})->item()->url(), full);
    EXPECT_EQ(controller.downloads().find({QStringLiteral("a"), "rec"})->filePath(), pathFor(record, "a"));
    EXPECT_EQ(controller.downloads().find({QStringLiteral("a"), "same"})->item(), sameBefore);
    EXPECT_EQ(controller.pendingItems().find({QStringLiteral("a"), "pend"})->get()->url(), full);
    EXPECT_EQ(controller.downloads().find({QStringLiteral("b"), "other"})->item()->url(), masked);
    // In place: the order of the records is kept.
    QStringList order;
    for (const auto& [key, r] : controller.downloads()) order.append(key.itemId);
    EXPECT_EQ(order, (QStringList{"rec", "same", "other"}));

    // Nothing to change: no notice.
    before = notified;
    controller.prepareOwnerItems("a", [](const MediaItemPtr& item) { return item; });
    EXPECT_EQ(notified, before);

    // Removing the other source saves both lists: the prepared items go out masked.
    auto removed = controller.removeProfileDownloads("b");
    ASSERT_TRUE(waitFor(removed));
    EXPECT_EQ(storedUrls(store.loadDownloads()), (QStringList{masked, QStringLiteral("http://h/movie/1.mkv")}));
    EXPECT_EQ(storedUrls(store.loadPendingDownloads()), QStringList{masked});
    EXPECT_EQ(controller.downloads().find({QStringLiteral("a"), "rec"})->item()->url(), full);
}

// Refused writes come from a preferences store in memory.
class RefusedDownloadWritesTest : public DownloadControllerTest {
protected:
    RefusedDownloadWritesTest() : DownloadControllerTest(false) {}
};

TEST_F(RefusedDownloadWritesTest, ARefusedListWriteIsReportedAndShownWhileTheStateInMemoryIsKept) {
    memoryPrefs.refuseWrites = {QStringLiteral("downloads"), QStringLiteral("pending_downloads")};
    std::vector<PendingDownload> pending{{movie("a"), QStringLiteral("src")}, {movie("a"), QStringLiteral("src")}};
    std::vector<DownloadRecord> records{DownloadRecord(
        {.item = movie("gone"), .filePath = "/nowhere/x.mkv", .createdAt = clock.now(), .profileId = std::nullopt})};
    const int before = notified;
    auto done = controller.initialize(records, {}, {.pendingOwners = pending});
    test::await(done);
    EXPECT_TRUE(controller.persistenceFailed());
    EXPECT_EQ(failures.codes, QStringList({"download_persist_failed", "download_persist_failed"}));
    // One notice for the failure state, one for the finished start-up.
    EXPECT_EQ(notified - before, 2);
    EXPECT_EQ(controller.pendingItems().size(), 1u);  // the state in memory is kept
}

}  // namespace
