// Downloads from start to file: the controller's workers over the real HTTP client against a
// loopback server, SQLite preferences and folders in a temporary folder, manual time.

#include "core/services/downloads/download_controller.h"

#include "core/services/downloads/download_failure_exception.h"
#include "core/services/downloads/download_file_names.h"

#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"
#include "support/scripted_messenger.h"
#include "support/storage_failures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPromise>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

using namespace oxlen;
using oxlen::test::waitFor;
using oxlen::test::waitUntil;

namespace {

using Route = test::FakeHttpServer::Route;

// The url only identifies the item here. The fixture's resolver gives the transfer the loopback
// server's "/<id>" instead, so a test's route must be named after the id. Two items made with the
// same id get the same url, which is what the check for downloading an address again relies on.
MediaItemPtr movie(const QString& id, MediaHeaders headers = {}) {
    return test::movie(id, {.name = QStringLiteral("Film ") + id,
                            .url = QStringLiteral("http://media.example/") + id + QStringLiteral(".mkv"),
                            .httpHeaders = std::move(headers)});
}

// A fill letter of its own tells one response from another in the finished file, such as 'x'
// before a pause and 'y' after it.
QByteArray bytes(int size, char fill = 'v') {
    return QByteArray(size, fill);
}

// A file that cannot be opened reads as empty, just like an empty file. The callers compare with
// contents that are not empty, so a missing file still fails their check.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The code of a download's failure, "" when it ended normally, "other: ..." for other errors.
QString outcomeOf(QFuture<void> run) {
    try {
        test::finishedResult(run);
    } catch (const DownloadFailureException& e) {
        return e.code();
    } catch (const std::exception& e) {
        // The prefix keeps an unexpected exception apart from both "" and the plain failure codes,
        // so a test that expects either one fails and prints the message.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

// Counts each callback of one download.
struct Calls {
    int started = 0;
    int completed = 0;
    int held = 0;
    // The lambdas hold a pointer to this object, so it has to stay in place and outlive any
    // download that may still call them.
    DownloadCallbacks callbacks() {
        return {
            .onStarted = [this] { ++started; }, .onCompleted = [this] { ++completed; }, .onHeld = [this] { ++held; }};
    }
};

// A file system of `bytes` mounted on `folder` for one test, in a mount namespace of the test's
// thread alone, so that nothing outside sees it; not mounted where the test may not mount.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, int bytes) : folder_(QFile::encodeName(folder)) {
        // A new mount namespace begins with copies of the parent's mounts, which may still pass
        // mounts on to it. Making "/" private, with all below it, cuts that tie before anything is
        // mounted. The static does this once per process and later objects reuse the answer.
        // unshare moves the calling thread, and threads started from it afterwards inherit the
        // move.
        static const bool ownNamespace =
            ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        const QByteArray size = "size=" + QByteArray::number(bytes);
        // The order of the conditions matters: without a namespace of its own the test neither
        // creates the folder nor mounts anything, so the host's mounts stay as they are. For 64 *
        // 1024 bytes the mount option reads "size=65536".
        mounted_ =
            ownNamespace && QDir().mkpath(folder) &&
            ::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, size.constData()) == 0;
    }
    ~SmallFileSystem() {
        // MNT_DETACH takes the mount out of the tree at once even if a file in it is still open,
        // where a plain unmount would fail as busy. The object is local to a test, so this happens
        // before the fixture removes its temporary folder.
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time when it is destroyed.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// Time moves only when a test moves it, while the bytes really travel over a loopback connection.
// Tests therefore wait on the event loop for a state to be reached, such as a byte count or an
// armed timer, and then advance the clock or the timers by an exact amount.
class DownloadTransfer : public ::testing::Test {
protected:
    DownloadTransfer()
        : store(LocalStore::sqlitePreferencesIn(folders.support), keyring, folders),
          service(*http, folders, timers),
          controller(
              connectivity, service, [this] { return activeSource; }, keepAlive, [this] { ++notified; },
              [this](const MediaItemPtr& item) {
                  // The hook is looked at on each call, so a test can set or replace it after the
                  // controller is built. Without it, item "a" resolves to the server's "/a".
                  if (resolve) return resolve(item);
                  return readyFuture(server.url(QStringLiteral("/") + item->id()).toString());
              },
              store, clock, timers) {
        // downloadItem starts nothing until initialize has run, as the reset test shows, so the
        // fixture waits for it here. It uses EXPECT because the ASSERT macros return from the
        // function, which a constructor does not allow.
        auto started = controller.initialize({}, {});
        EXPECT_TRUE(waitFor(started));
        // Connected after start-up, so that notices sent while initialize ran are not in the
        // count.
        QObject::connect(&controller.progressNotifier(), &ChangeNotifier::changed, [this] { ++progressNotices; });
    }
    // The body of a destructor runs before the members are destroyed, so the server stops while
    // the controller, the service and the client still exist.
    ~DownloadTransfer() override { server.stop(); }

    QString downloadsDir() const { return service.defaultDownloadsDirectory(); }
    // The owner is an input to the file name, so a test that downloads with activeSource set has
    // to pass it here to name the same file.
    QString pathFor(const MediaItemPtr& item, const std::optional<QString>& owner = std::nullopt) const {
        return downloadsDir() + QLatin1Char('/') + downloadFileName(*item, owner);
    }
    // Runs the loop until the download ends; its outcome.
    QString finish(const QFuture<void>& run) {
        // An empty result means that the future ended without an exception, not that a file was
        // written: a cancelled or reset download ends this way too. Tests that want a file check
        // the record or the contents as well.
        EXPECT_TRUE(waitFor(run)) << "the download did not end";
        return outcomeOf(run);
    }
    // The key uses the source active at the time of this call. After a test switches activeSource,
    // the same item gives another key than the one its download was registered under.
    DownloadKey keyOf(const MediaItemPtr& item) const { return {activeSource, item->id()}; }
    // Waits for bytes the controller has counted, not for bytes the server has sent. Together with
    // a route that stalls after the same number, this leaves a transfer that is surely running and
    // whose count no longer changes.
    bool received(const MediaItemPtr& item, qint64 atLeast) {
        return waitUntil([&] { return controller.receivedBytes(keyOf(item)).value_or(0) >= atLeast; });
    }
    // Fires the timer of `delay` ms once it is the only one armed.
    bool fireWhenArmed(int delay) {
        // The match is exact: with 2000 and 30000 both armed, a call for 2000 keeps waiting and at
        // last returns false without moving time. This way a test cannot fire a request limit by
        // accident when it means a retry wait.
        if (!waitUntil([&] { return timers.armedDelays() == std::vector<int>{delay}; })) return false;
        timers.advance(std::chrono::milliseconds(delay));
        return true;
    }
    QStringList downloadsFolderEntries() const {
        // Plain Files would leave out dot files and links that lead nowhere. Tests take an empty
        // list as proof that nothing was left behind, so these have to be listed too. A folder
        // that does not exist also gives an empty list.
        return QDir(downloadsDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Members are built in the order declared here, whatever the order in the constructor's list,
    // and destroyed in reverse. The temporary folder comes first because the paths of the store
    // are made from it and it must be removed last. The controller comes last because it is built
    // from the other members and its callbacks use the counters and hooks above it.
    QTemporaryDir dir;
    test::ManualClock clock;
    test::ManualTimers timers{&clock};
    StoreFolders folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))};
    test::MemorySecureStore keyring;
    test::RecordedStorageFailures failures;
    LocalStore store;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    DownloadService service;
    test::ScriptedMessenger messenger;
    DesktopDownloadKeepAlive keepAlive{&messenger};
    test::ScriptedConnectivity connectivity;
    test::FakeHttpServer server;
    // The controller reads this through a callback, so assigning it in the middle of a test acts
    // as a switch to another source while downloads run. Empty means that no source is active.
    std::optional<QString> activeSource;
    int notified = 0;
    int progressNotices = 0;
    std::function<QFuture<QString>(const MediaItemPtr&)> resolve;
    DownloadController controller;
};

TEST_F(DownloadTransfer, AWholeBodyEndsUnderItsNameWithItsRecordAndTheKeepAwakeReleased) {
    const struct {
        const char* what;
        bool chunked;
    } cases[] = {{"with a length", false}, {"without a length", true}};
    activeSource = QStringLiteral("src");
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // The spaces become hyphens because the id is also the path on the server: "with a length"
        // becomes "with-a-length". The end of the test uses that id again.
        const MediaItemPtr item =
            movie(QString::fromLatin1(t.what).replace(' ', '-'),
                  {{"Referer", "http://site.example/"}, {"User-Agent", "Player/2"}, {"Cookie", "x=1"}});
        const QByteArray body = bytes(300000);
        server.route("/" + item->id().toStdString(), Route{.body = body, .chunkedTransfer = t.chunked});
        Calls calls;
        const QFuture<void> run = controller.downloadItem(item, calls.callbacks());
        // Registered at once: a second call joins instead of starting another.
        EXPECT_TRUE(controller.isDownloading(*item));
        EXPECT_EQ(calls.started, 1);
        Calls joined;
        const QFuture<void> join = controller.downloadItem(item, joined.callbacks());
        // Joining a running download gives a future that is already finished, not one that follows
        // the transfer, and calls none of the joiner's callbacks. Only the first call's future
        // tells when the file is whole.
        EXPECT_TRUE(join.isFinished());
        EXPECT_EQ(finish(run), QString());
        EXPECT_EQ(calls.completed, 1);
        EXPECT_EQ(calls.held, 0);
        EXPECT_EQ(joined.started + joined.completed + joined.held, 0);

        const DownloadRecord* record = controller.downloads().find(keyOf(item));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->filePath(), pathFor(item, activeSource));
        EXPECT_EQ(record->profileId(), activeSource);
        EXPECT_EQ(readAll(record->filePath()), body);
        EXPECT_FALSE(QFile::exists(record->filePath() + ".part"));
        EXPECT_FALSE(controller.isDownloading(*item));
        EXPECT_TRUE(controller.pendingItems().isEmpty());
        EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
        EXPECT_DOUBLE_EQ(controller.downloadProgressFor(*item), 0.0);  // forgotten with the pending entry
        const auto request = server.lastRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->header("User-Agent"), "Player/2");
        EXPECT_EQ(request->header("Accept"), "*/*");
        EXPECT_EQ(request->header("Referer"), "http://site.example/");
        // Of the three headers the item carries, Referer and User-Agent are sent on and Cookie is
        // held back.
        EXPECT_FALSE(request->hasHeader("Cookie"));
    }
    EXPECT_EQ(store.loadDownloads().size(), 2);
    EXPECT_GE(progressNotices, 2);
    // The power request was held while bytes came and given back afterwards.
    ASSERT_TRUE(
        waitUntil([&] { return controller.keepAwake().idle().isFinished() && !controller.keepAwake().isActive(); }));
    ASSERT_FALSE(messenger.methods().empty());
    // Only the ends of the list are fixed. Between the two transfers the request may or may not be
    // given back and taken again, depending on timing.
    EXPECT_EQ(messenger.methods().front(), "begin");
    EXPECT_EQ(messenger.methods().back(), "end");
    // Downloading the same address again does nothing.
    const MediaItemPtr again = movie("with-a-length");
    const int requests = server.totalRequests();
    Calls calls;
    EXPECT_TRUE(controller.downloadItem(again, calls.callbacks()).isFinished());
    EXPECT_EQ(server.totalRequests(), requests);
    EXPECT_EQ(calls.started, 0);
}

TEST_F(DownloadTransfer, AFailedTransferReachesTheCallerAndLeavesTheDownloadPaused) {
    struct Case {
        const char* what;
        Route route;
        QString resolved;  // empty: the server's address of the item
        QString code;
        int requests;
    };
    const Case cases[] = {
        // First: nothing may create the downloads folder before these.
        {"a local file", {}, "file:///etc/hostname", "downloadInvalidUrl", 0},
        {"another scheme", {}, "ftp://127.0.0.1/x.mkv", "downloadInvalidUrl", 0},
        {"no host", {}, "http:///x.mkv", "downloadInvalidUrl", 0},
        {"no address at all", {}, "not a url", "downloadInvalidUrl", 0},
        {"not found", Route{.status = 404, .body = "nope"}, {}, "downloadHttpStatus:404", 1},
        {"unavailable: never retried", Route{.status = 503}, {}, "downloadHttpStatus:503", 1},
        {"an empty body", Route{.body = ""}, {}, "downloadEmpty", 1},
        {"an empty body without a length", Route{.body = "", .chunkedTransfer = true}, {}, "downloadEmpty", 1},
    };
    int n = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The ids follow the order of the table, f1 to f8. The last check names f7 and f8, the two
        // empty bodies, so a row added before them shifts those numbers.
        const MediaItemPtr item = movie(QStringLiteral("f%1").arg(++n));
        server.route("/" + item->id().toStdString(), t.route);
        // Set again in each round because it refers to that round's case.
        resolve = [&](const MediaItemPtr& it) {
            return readyFuture(t.resolved.isEmpty() ? server.url("/" + it->id()).toString() : t.resolved);
        };
        const int before = server.totalRequests();
        Calls calls;
        // No timer is advanced in this test, so a case that went into a retry wait would not end,
        // and finish would report it.
        EXPECT_EQ(finish(controller.downloadItem(item, calls.callbacks())), t.code);
        EXPECT_EQ(server.totalRequests() - before, t.requests);
        EXPECT_EQ(calls.completed, 0);
        EXPECT_TRUE(controller.isDownloadPaused(*item));
        EXPECT_FALSE(controller.isDownloading(*item));
        EXPECT_FALSE(controller.downloads().contains(keyOf(item)));
        EXPECT_FALSE(QFile::exists(pathFor(item)));
        if (t.requests == 0) {
            EXPECT_FALSE(QFileInfo::exists(downloadsDir()));  // nothing created
        }
    }
    // All eight stay pending, also those whose address was refused before a request was made, so
    // the user can resume them later.
    EXPECT_EQ(store.loadPendingDownloads().size(), int(std::size(cases)));
    // Only bodies that came leave a part file (an empty one here).
    EXPECT_EQ(downloadsFolderEntries(), QStringList({pathFor(movie("f7")).section('/', -1) + ".part",
                                                     pathFor(movie("f8")).section('/', -1) + ".part"}));
}

TEST_F(DownloadTransfer, ABodyCutShortIsTriedAgainAfterTheFixedWaitsAndThenFails) {
    const MediaItemPtr item = movie("cut");
    // The server promises 4000 bytes and sends 1000, so each attempt breaks off at the same place
    // and only the first gets further than any before it.
    server.route("/cut", Route{.body = bytes(1000), .declaredLength = 4000});
    // Request limits apart from the waits, so that the test fires only the waits.
    service.setTimeouts(std::chrono::seconds(100), std::chrono::seconds(100));
    const QFuture<void> run = controller.downloadItem(item);
    // New bytes at the first failure: the waits start from 2 s; later failures bring none.
    int attempts = 0;
    // The first failure is followed by 2 s, the second by 5 s, the third by 15 s and the fourth by
    // 30 s. The fifth attempt has no wait left after it and its failure reaches the caller, which
    // makes five requests in all.
    for (int delay : {2000, 5000, 15000, 30000}) {
        ++attempts;
        ASSERT_TRUE(waitUntil([&] { return timers.armedDelays() == std::vector<int>{delay}; })) << delay;
        EXPECT_EQ(server.requestCount("/cut"), attempts);
        timers.advance(std::chrono::milliseconds(delay));
    }
    EXPECT_EQ(finish(run), "downloadInterrupted");
    EXPECT_EQ(server.requestCount("/cut"), 5);
    EXPECT_TRUE(controller.isDownloadPaused(*item));
    // The paused download shows what its part file holds.
    EXPECT_EQ(controller.receivedBytes(keyOf(item)), 1000);
    // The final failure leaves no timer behind that could start the paused download again.
    EXPECT_EQ(timers.armedCount(), 0);
}

TEST_F(DownloadTransfer, AServerThatStopsSendingTimesOutAsInterruptedAndIsTriedAgain) {
    const MediaItemPtr item = movie("stall");
    std::atomic<int> requests = 0;
    server.route({"/stall"}, [&](const test::FakeHttpServer::Request&) {
        if (requests++ == 0) return Route{.body = bytes(4000), .stallAfter = 500};
        return Route{.body = bytes(4000)};
    });
    const QFuture<void> run = controller.downloadItem(item);
    // The 500 bytes have to be in before time moves, so that the limit fired next is the one for
    // silence after data, and the failure counts as one that brought new bytes.
    ASSERT_TRUE(received(item, 500));
    ASSERT_TRUE(fireWhenArmed(30000));  // no byte for 30 s
    ASSERT_TRUE(fireWhenArmed(2000));
    EXPECT_EQ(finish(run), QString());
    // Exactly 4000 bytes: the 500 from the first attempt are not kept in front of the second body.
    EXPECT_EQ(readAll(pathFor(item)), bytes(4000));
}

TEST_F(DownloadTransfer, AFailureAfterNewBytesStartsTheWaitsAgainFromTwoSeconds) {
    const MediaItemPtr item = movie("grow");
    std::atomic<int> requests = 0;
    // Each attempt gets further before the server falls silent; the last one is whole.
    server.route({"/grow"}, [&](const test::FakeHttpServer::Request&) {
        const int n = ++requests;
        // Requests 1, 2 and 3 stop at 500, 1000 and 1500 bytes. Each body begins at the first byte
        // again, but each gets 500 bytes further than the one before, and that is what counts as
        // new bytes for the waits.
        if (n < 4) return Route{.body = bytes(4000), .stallAfter = std::size_t(n) * 500};
        return Route{.body = bytes(4000)};
    });
    service.setTimeouts(std::chrono::seconds(100), std::chrono::seconds(100));
    const QFuture<void> run = controller.downloadItem(item);
    for (int attempt = 1; attempt < 4; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(received(item, attempt * 500));
        ASSERT_TRUE(fireWhenArmed(100000));  // silent
        ASSERT_TRUE(fireWhenArmed(2000));    // never 5 s: it had brought new bytes
    }
    EXPECT_EQ(finish(run), QString());
    EXPECT_EQ(requests, 4);
}

TEST_F(DownloadTransfer, ACancelDuringARetryWaitEndsItAtOnceAndDeletesThePartFiles) {
    const MediaItemPtr item = movie("gone");
    server.route("/gone", Route{.body = bytes(100), .declaredLength = 400});
    const QFuture<void> run = controller.downloadItem(item);
    ASSERT_TRUE(waitUntil([&] { return timers.armedDelays() == std::vector<int>{2000}; }));
    ASSERT_TRUE(QFile::exists(pathFor(item) + ".part"));
    // The test makes this file itself, so that the empty folder below shows that a cancel deletes
    // both names, ".part" and ".part.meta".
    QFile meta(pathFor(item) + ".part.meta");
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
    meta.close();
    const QFuture<void> cancel = controller.cancelDownloadAndWait(item);
    EXPECT_EQ(finish(cancel), QString());
    // A cancel is not a failure: the future of the download ends without an exception although the
    // file never became whole.
    EXPECT_EQ(finish(run), QString());
    EXPECT_TRUE(downloadsFolderEntries().isEmpty());
    EXPECT_TRUE(controller.pendingItems().isEmpty());
    EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
    EXPECT_EQ(timers.armedCount(), 0);
    EXPECT_EQ(server.requestCount("/gone"), 1);
}

TEST_F(DownloadTransfer, TwoRunAtOnceAndTheThirdWaitsInTheQueueForAFreeSlot) {
    const MediaItemPtr a = movie("a");
    const MediaItemPtr b = movie("b");
    const MediaItemPtr c = movie("c");
    // The first two stall after 100 bytes, so they keep both slots for as long as the test needs,
    // and the third cannot get one by their finishing.
    server.route("/a", Route{.body = bytes(4000), .stallAfter = 100});
    server.route("/b", Route{.body = bytes(4000), .stallAfter = 100});
    server.route("/c", Route{.body = bytes(2000)});
    Calls ca, cb, cc;
    const QFuture<void> runA = controller.downloadItem(a, ca.callbacks());
    const QFuture<void> runB = controller.downloadItem(b, cb.callbacks());
    const QFuture<void> runC = controller.downloadItem(c, cc.callbacks());
    EXPECT_EQ(ca.started + cb.started, 2);
    // The hold is reported before downloadItem returns, so no waiting is needed here. A queued
    // download counts as paused and not as downloading, yet it is part of the active count, hence
    // 3 below.
    EXPECT_EQ(cc.held, 1);
    EXPECT_EQ(cc.started, 0);
    EXPECT_TRUE(controller.isDownloadQueued(*c));
    EXPECT_TRUE(controller.isDownloadPaused(*c));
    EXPECT_FALSE(controller.isDownloading(*c));
    EXPECT_EQ(controller.activeDownloadCount(), 3);
    // Pausing a queued download does nothing; joining it reports the hold again.
    controller.pauseDownload(*c);
    Calls joined;
    EXPECT_TRUE(controller.downloadItem(c, joined.callbacks()).isFinished());
    EXPECT_EQ(joined.held, 1);
    ASSERT_TRUE(received(a, 100));
    EXPECT_EQ(server.requestCount("/c"), 0);

    // Cancelling the first frees its slot and the queued one starts without another call. Its
    // future, handed out while it was still queued, lasts through the wait and ends with the
    // finished file.
    EXPECT_EQ(finish(controller.cancelDownloadAndWait(a)), QString());
    EXPECT_EQ(finish(runA), QString());
    EXPECT_EQ(finish(runC), QString());
    EXPECT_EQ(cc.started, 1);
    EXPECT_EQ(cc.completed, 1);
    EXPECT_FALSE(QFile::exists(pathFor(a) + ".part"));
    EXPECT_TRUE(controller.downloads().contains(keyOf(c)));
    EXPECT_EQ(controller.activeDownloadItems(), MediaList{b});
    EXPECT_EQ(finish(controller.cancelDownloadAndWait(b)), QString());
    EXPECT_EQ(finish(runB), QString());
    EXPECT_EQ(ca.completed + cb.completed, 0);
}

TEST_F(DownloadTransfer, TheTimeADownloadWaitsInTheQueueDoesNotCountForItsSpeed) {
    const MediaItemPtr a = movie("a");
    const MediaItemPtr b = movie("b");
    const MediaItemPtr c = movie("c");
    server.route("/a", Route{.body = bytes(4000), .stallAfter = 100});
    server.route("/b", Route{.body = bytes(4000), .stallAfter = 100});
    // Stalling at 1000 bytes keeps the count fixed while the clock is moved, so the speeds below
    // are exact.
    server.route("/c", Route{.body = bytes(4000), .stallAfter = 1000});
    const QFuture<void> runA = controller.downloadItem(a);
    const QFuture<void> runB = controller.downloadItem(b);
    const QFuture<void> runC = controller.downloadItem(c);
    ASSERT_TRUE(controller.isDownloadQueued(*c));
    ASSERT_TRUE(received(a, 100) && received(b, 100));
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(controller.downloadBytesPerSecond(*c), 0.0);

    EXPECT_EQ(finish(controller.cancelDownloadAndWait(a)), QString());
    ASSERT_TRUE(received(c, 1000));
    ASSERT_TRUE(controller.isDownloading(*c));
    // There is no speed until a full second of running time has passed: 999 ms still gives 0, and
    // one more millisecond gives 1000 bytes / 1 s = 1000. Were the 60 s in the queue counted, the
    // result would be about 16.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(controller.downloadBytesPerSecond(*c), 0.0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_DOUBLE_EQ(controller.downloadBytesPerSecond(*c), 1000.0);
    // The other one ran all the time.
    EXPECT_DOUBLE_EQ(controller.downloadBytesPerSecond(*b), 100.0 * 1000.0 / 61000.0);

    // A stalled transfer does not end while the timers stand still, so the remaining ones are
    // cancelled before their futures are awaited.
    for (const MediaItemPtr& item : {b, c}) EXPECT_EQ(finish(controller.cancelDownloadAndWait(item)), QString());
    for (const QFuture<void>& run : {runA, runB, runC}) EXPECT_EQ(finish(run), QString());
}

TEST_F(DownloadTransfer, APauseStopsTheRequestAndAResumeFetchesTheItemAgainFromTheStart) {
    const MediaItemPtr item = movie("p");
    std::atomic<int> requests = 0;
    server.route({"/p"}, [&](const test::FakeHttpServer::Request&) {
        if (requests++ == 0) return Route{.body = bytes(5000, 'x'), .stallAfter = 1000};
        return Route{.body = bytes(5000, 'y')};
    });
    const QFuture<void> run = controller.downloadItem(item);
    ASSERT_TRUE(received(item, 1000));
    EXPECT_EQ(progressNotices, 1);  // the clock stood still since the first report
    EXPECT_TRUE(controller.hasKnownTotal(*item));
    // 1000 of the 5000 bytes have come.
    EXPECT_NEAR(controller.downloadProgressFor(*item), 0.2, 1e-9);
    EXPECT_EQ(controller.downloadProgressValue(*item), 0.2);
    // The same one-second threshold as for a download that left the queue: nothing at 999 ms, then
    // 1000 bytes over 2000 ms in all gives 500.
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(controller.downloadBytesPerSecond(*item), 0.0);
    clock.advance(std::chrono::milliseconds(1001));
    EXPECT_DOUBLE_EQ(controller.downloadBytesPerSecond(*item), 500.0);

    controller.pauseDownload(*item);
    EXPECT_TRUE(controller.isDownloadPaused(*item));
    EXPECT_FALSE(controller.isDownloading(*item));
    EXPECT_EQ(controller.downloadBytesPerSecond(*item), 0.0);
    // A paused download is no longer running but still pending, and the two questions are answered
    // apart.
    EXPECT_FALSE(controller.hasRunningDownloads(std::nullopt));
    EXPECT_TRUE(controller.hasPendingDownloads(std::nullopt));
    // Held time does not count for the speed.
    clock.advance(std::chrono::seconds(60));
    // A pause also gives the power request back, though not before pauseDownload returns, so the
    // test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !controller.keepAwake().isActive(); }));
    EXPECT_EQ(requests, 1);

    Calls resumed;
    const QFuture<void> resume = controller.resumeDownloadAndWait(
        item, [&] { ++resumed.started; }, [&] { ++resumed.held; });
    EXPECT_TRUE(resume.isFinished());  // it released the worker that waits
    EXPECT_EQ(resumed.started, 1);
    EXPECT_TRUE(controller.isDownloading(*item));
    // The future of the first call lasts through the pause. It is the one to wait on, as the
    // worker that resume released is still its own.
    EXPECT_EQ(finish(run), QString());
    EXPECT_EQ(requests, 2);
    // All 'y': none of the 1000 'x' bytes received before the pause remain in the file.
    EXPECT_EQ(readAll(pathFor(item)), bytes(5000, 'y'));
}

TEST_F(DownloadTransfer, ResumingAPausedDownloadWithoutAWorkerStartsOneAndWaitsForIt) {
    const MediaItemPtr item = movie("r");
    server.route("/r", Route{.status = 500});
    EXPECT_EQ(finish(controller.downloadItem(item)), "downloadHttpStatus:500");
    ASSERT_TRUE(controller.isDownloadPaused(*item));
    server.route("/r", Route{.body = bytes(3000)});
    Calls calls;
    // The failed worker is gone, so resuming starts a new one and the returned future follows it
    // to the end. In the pause test above, where a worker was still waiting, the future was
    // finished on return.
    const QFuture<void> resume = controller.resumeDownloadAndWait(
        item, [&] { ++calls.started; }, [&] { ++calls.held; });
    EXPECT_EQ(calls.started, 1);
    EXPECT_EQ(finish(resume), QString());
    EXPECT_TRUE(controller.downloads().contains(keyOf(item)));

    // resumeAllDownloads takes the active source's paused ones only.
    const MediaItemPtr mine = movie("mine");
    const MediaItemPtr theirs = movie("theirs");
    server.route("/mine", Route{.status = 500});
    server.route("/theirs", Route{.status = 500});
    // A download belongs to the source active when it is asked for. Switching here and clearing it
    // afterwards leaves one paused download under "other" and one under no source. Both routes
    // succeed later, so only the choice made by resumeAllDownloads keeps "theirs" from being
    // fetched.
    activeSource = QStringLiteral("other");
    EXPECT_EQ(finish(controller.downloadItem(theirs)), "downloadHttpStatus:500");
    activeSource.reset();
    EXPECT_EQ(finish(controller.downloadItem(mine)), "downloadHttpStatus:500");
    server.route("/mine", Route{.body = bytes(10)});
    server.route("/theirs", Route{.body = bytes(10)});
    const int before = server.totalRequests();
    controller.resumeAllDownloads();
    ASSERT_TRUE(waitUntil([&] { return controller.downloads().contains({std::nullopt, "mine"}); }));
    EXPECT_EQ(server.totalRequests() - before, 1);
    EXPECT_TRUE(controller.hasPendingDownloads(QStringLiteral("other")));
}

TEST_F(DownloadTransfer, WifiOnlyHoldsDownloadsUntilWifiOrEthernetComesBack) {
    connectivity.current = {ConnectionKind::mobile};
    controller.setWifiOnly(true);
    // The setting takes effect after a connectivity check that has to be answered first, so the
    // test waits for the policy to turn before it asks for a download.
    ASSERT_TRUE(waitUntil([&] { return controller.policyPaused(); }));
    const MediaItemPtr item = movie("w");
    server.route("/w", Route{.body = bytes(2000)});
    Calls calls;
    const QFuture<void> run = controller.downloadItem(item, calls.callbacks());
    ASSERT_TRUE(waitUntil([&] { return calls.held == 1; }));
    EXPECT_TRUE(controller.isDownloadWaitingForWifi(*item));
    // Waiting for Wi-Fi and waiting for a slot are separate states, and only the first applies
    // here although onHeld is called for both.
    EXPECT_FALSE(controller.isDownloadQueued(*item));
    EXPECT_EQ(calls.started, 0);
    // That no request comes cannot be waited for, so the loop runs for a short while to give a
    // wrongly started transfer the time to show itself.
    test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(server.totalRequests(), 0);
    connectivity.change({ConnectionKind::ethernet});
    EXPECT_EQ(finish(run), QString());
    EXPECT_EQ(calls.started, 1);
    EXPECT_EQ(calls.completed, 1);
}

TEST_F(DownloadTransfer, AWifiAnswerThatComesAfterTheDownloadWasCancelledMarksNothing) {
    controller.setWifiOnly(true);
    const MediaItemPtr item = movie("late");
    server.route("/late", Route{.body = bytes(8000), .stallAfter = 100});
    const QFuture<void> run = controller.downloadItem(item);
    ASSERT_TRUE(received(item, 100));
    controller.pauseDownload(*item);

    // Joining the paused download asks the policy, which answers only after the cancel.
    connectivity.holdChecks = true;
    connectivity.current = {ConnectionKind::mobile};
    Calls joined;
    const QFuture<void> join = controller.downloadItem(item, joined.callbacks());
    ASSERT_TRUE(waitUntil([&] { return connectivity.heldChecks() > 0; }));
    EXPECT_EQ(finish(controller.cancelDownloadAndWait(item)), QString());
    EXPECT_EQ(finish(run), QString());
    // The answer is "mobile", which would put a live download on hold. The entry is gone by now,
    // so it must neither be marked as waiting nor come back as paused.
    connectivity.answerHeld();
    EXPECT_EQ(finish(join), QString());
    test::spin(std::chrono::milliseconds(20));

    EXPECT_EQ(joined.held + joined.started, 0);
    EXPECT_FALSE(controller.isDownloadPaused(*item));
    EXPECT_FALSE(controller.isDownloadWaitingForWifi(*item));
    EXPECT_TRUE(controller.pendingItems().isEmpty());
    // Nothing of it is left to resume.
    EXPECT_TRUE(controller.resumeDownloadAndWait(item).isFinished());
    EXPECT_TRUE(controller.pendingItems().isEmpty());
    EXPECT_EQ(server.requestCount("/late"), 1);
}

TEST_F(DownloadTransfer, ACancelWhileAResumeWaitsForItsWifiAnswerWinsAndNoTransferStarts) {
    const struct {
        const char* what;
        ConnectionKinds answer;
    } cases[] = {{"on Wi-Fi", {ConnectionKind::wifi}}, {"on a mobile connection", {ConnectionKind::mobile}}};
    controller.setWifiOnly(true);
    int n = 0;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // Paused without a worker after a failure, its part file and meta file on disk.
        const MediaItemPtr item = movie(QStringLiteral("undecided%1").arg(++n));
        const std::string route = "/" + item->id().toStdString();
        server.route(route, Route{.status = 500});
        ASSERT_EQ(finish(controller.downloadItem(item)), "downloadHttpStatus:500");
        // Written by hand, so that the check for an empty folder after the cancel has something
        // that must have been deleted.
        for (const char* suffix : {".part", ".part.meta"}) {
            QFile file(pathFor(item) + suffix);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes(100));
        }
        server.route(route, Route{.body = bytes(2000)});
        const int requests = server.totalRequests();

        connectivity.holdChecks = true;
        Calls resumed;
        const QFuture<void> resume = controller.resumeDownloadAndWait(
            item, [&] { ++resumed.started; }, [&] { ++resumed.held; });
        ASSERT_TRUE(waitUntil([&] { return connectivity.heldChecks() == 1; }));
        // The cancel ends while the check is still open, so it does not wait for the resume that
        // asked it.
        EXPECT_EQ(finish(controller.cancelDownloadAndWait(item)), QString());
        EXPECT_TRUE(controller.pendingItems().isEmpty());
        EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
        EXPECT_TRUE(downloadsFolderEntries().isEmpty());

        // Wi-Fi would let the resumed download start and a mobile connection would hold it. After
        // the cancel neither may happen, so neither callback is called and no request goes out.
        connectivity.current = t.answer;
        connectivity.answerHeld();
        EXPECT_EQ(finish(resume), QString());
        test::spin(std::chrono::milliseconds(20));
        EXPECT_EQ(server.totalRequests(), requests);
        EXPECT_EQ(resumed.started + resumed.held, 0);
        EXPECT_FALSE(controller.isDownloadPaused(*item));
        EXPECT_FALSE(controller.isDownloadWaitingForWifi(*item));
        EXPECT_TRUE(controller.pendingItems().isEmpty());
        EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
        EXPECT_TRUE(controller.downloads().isEmpty());
        EXPECT_TRUE(downloadsFolderEntries().isEmpty());

        // Nothing is left to resume, and the item can be downloaded again.
        EXPECT_TRUE(controller.resumeDownloadAndWait(item).isFinished());
        // Checks answer at once again and the connection is one that the policy allows. The mobile
        // case would otherwise hold this download.
        connectivity.holdChecks = false;
        connectivity.current = {ConnectionKind::wifi};
        EXPECT_EQ(finish(controller.downloadItem(item)), QString());
        EXPECT_EQ(readAll(pathFor(item)), bytes(2000));
        // Clears the finished file and its record for the next round, which expects an empty
        // folder and no downloads after its own cancel.
        controller.removeDownload(*controller.downloads().find(keyOf(item)));
    }
}

TEST_F(DownloadTransfer, AFullDiskFailsAsOutOfSpaceAndKeepsTheDownloadPaused) {
    const MediaItemPtr item = movie("full");
    server.route("/full", Route{.body = bytes(300000)});
    // 65536 bytes of room for a body of 300000, mounted over the downloads folder before the
    // transfer starts, so that writing runs out of space on the way.
    SmallFileSystem disk(downloadsDir(), 64 * 1024);
    // Making a mount namespace needs privileges that an ordinary test run often lacks. The test is
    // then skipped and not failed.
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
    EXPECT_EQ(finish(controller.downloadItem(item)), "downloadOutOfSpace");
    EXPECT_TRUE(controller.isDownloadPaused(*item));
    EXPECT_FALSE(QFile::exists(pathFor(item)));
}

TEST_F(DownloadTransfer, ALinkPlantedAtThePartPathIsReplacedAndWhatItLeadsToIsLeftAlone) {
    const struct {
        const char* what;
        bool targetExists;
    } cases[] = {{"to a file elsewhere", true}, {"to a path elsewhere that holds nothing yet", false}};
    // The link has to be in place before the first download, so the folder is created here and not
    // left to the transfer.
    QDir().mkpath(downloadsDir());
    int n = 0;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        const MediaItemPtr item = movie(QStringLiteral("planted%1").arg(++n));
        // Inside the temporary folder but not in the downloads folder, so that a write through the
        // link would show up in a place no download uses.
        const QString outside = dir.filePath(QStringLiteral("outside%1").arg(n));
        if (t.targetExists) {
            QFile file(outside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not yours");
        }
        ASSERT_TRUE(QFile::link(outside, pathFor(item) + ".part"));
        server.route("/" + item->id().toStdString(), Route{.body = bytes(3000)});
        EXPECT_EQ(finish(controller.downloadItem(item)), QString());
        EXPECT_EQ(readAll(pathFor(item)), bytes(3000));
        EXPECT_FALSE(QFileInfo(pathFor(item)).isSymLink());
        // Both checks are needed: exists follows a link, so one that leads to a missing file
        // counts as absent, and only isSymLink finds it.
        EXPECT_FALSE(QFileInfo(pathFor(item) + ".part").isSymLink());
        EXPECT_FALSE(QFileInfo::exists(pathFor(item) + ".part"));
        if (t.targetExists)
            EXPECT_EQ(readAll(outside), "not yours");
        else
            EXPECT_FALSE(QFileInfo::exists(outside));
    }
}

TEST_F(DownloadTransfer, AResetStopsRunningTransfersAndDownloadsWorkAgainAfterStartUp) {
    const MediaItemPtr item = movie("running");
    server.route("/running", Route{.body = bytes(8000), .stallAfter = 100});
    Calls calls;
    const QFuture<void> run = controller.downloadItem(item, calls.callbacks());
    ASSERT_TRUE(received(item, 100));
    const int before = notified;
    // No timer is advanced before the reset is awaited. If it had to use up its wait for the
    // worker, it would not end and finish would report it.
    const QFuture<void> reset = controller.reset();
    EXPECT_EQ(finish(reset), QString());  // the transfer stopped at once: no 5 s wait
    EXPECT_EQ(finish(run), QString());
    EXPECT_EQ(calls.completed, 0);
    EXPECT_TRUE(controller.pendingItems().isEmpty());
    EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
    EXPECT_GT(notified, before);
    ASSERT_TRUE(waitUntil([&] { return !controller.keepAwake().isActive(); }));

    // Before start-up has run again nothing starts.
    server.route("/later", Route{.body = bytes(500)});
    const MediaItemPtr later = movie("later");
    EXPECT_TRUE(controller.downloadItem(later).isFinished());
    EXPECT_FALSE(controller.isDownloading(*later));
    // A reset takes the controller back to before start-up, so initialize has to run again before
    // downloads are accepted.
    auto started = controller.initialize({}, {});
    test::await(started);
    EXPECT_EQ(finish(controller.downloadItem(later)), QString());
    EXPECT_EQ(readAll(pathFor(later)), bytes(500));
}

TEST_F(DownloadTransfer, AWorkerThatOutlivesTheResetsWaitCreatesWritesAndRenamesNothing) {
    const MediaItemPtr item = movie("late");
    server.route("/late", Route{.body = bytes(500)});
    // An address that does not come keeps the worker busy in a step that a reset cannot cut short.
    // The promise has to be started so that its future counts as running until the test answers
    // it.
    auto address = std::make_shared<QPromise<QString>>();
    address->start();
    resolve = [&](const MediaItemPtr&) { return address->future(); };
    Calls calls;
    const QFuture<void> run = controller.downloadItem(item, calls.callbacks());
    const QFuture<void> reset = controller.reset();
    // The reset waits 5 s for its workers and then ends without them, which is why the run below
    // is still open.
    ASSERT_TRUE(fireWhenArmed(5000));
    EXPECT_EQ(finish(reset), QString());
    EXPECT_FALSE(run.isFinished());
    // Taken after the reset's own notices, so that any later change could only come from the
    // worker that is still there.
    const int notices = notified;

    address->addResult(server.url("/late").toString());
    address->finish();
    EXPECT_EQ(finish(run), QString());
    EXPECT_EQ(calls.completed, 0);
    // The address arrives after the reset, and the worker has to notice that before it acts on it:
    // no request, no folder, no stored entry and no notice to listeners.
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_FALSE(QFileInfo::exists(downloadsDir()));
    EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
    EXPECT_TRUE(store.loadDownloads().isEmpty());
    EXPECT_EQ(notified, notices);
}

TEST_F(DownloadTransfer, ABodyOfUnknownLengthShowsAnIndeterminateProgressWhileItRuns) {
    const MediaItemPtr item = movie("open");
    server.route("/open", Route{.body = bytes(8000), .stallAfter = 300, .chunkedTransfer = true});
    const QFuture<void> run = controller.downloadItem(item);
    ASSERT_TRUE(received(item, 300));
    EXPECT_FALSE(controller.hasKnownTotal(*item));
    EXPECT_FALSE(controller.totalBytes(keyOf(item)));
    // An empty value means that the bar has no fraction to show. downloadProgressFor returns a
    // plain number and gives 0.0 in the same state.
    EXPECT_EQ(controller.downloadProgressValue(*item), std::nullopt);
    EXPECT_DOUBLE_EQ(controller.downloadProgressFor(*item), 0.0);
    controller.pauseDownload(*item);
    // Paused, the bar shows the stored fraction again.
    EXPECT_EQ(controller.downloadProgressValue(*item), 0.0);
    EXPECT_EQ(finish(controller.cancelDownloadAndWait(item)), QString());
    EXPECT_EQ(finish(run), QString());
}

TEST_F(DownloadTransfer, RemovingAnInactiveSourcesDownloadsCancelsItsRunningOne) {
    activeSource = QStringLiteral("old");
    const MediaItemPtr item = movie("bg");
    server.route("/bg", Route{.body = bytes(8000), .stallAfter = 100});
    const QFuture<void> run = controller.downloadItem(item);
    ASSERT_TRUE(received(item, 100));
    // Switching the source does not stop the transfer. It stays under the source it was started
    // for and is found there by name.
    activeSource = QStringLiteral("new");
    EXPECT_TRUE(controller.hasRunningDownloads(QStringLiteral("old")));
    const QFuture<void> removed = controller.removeProfileDownloads(QStringLiteral("old"));
    EXPECT_EQ(finish(removed), QString());
    EXPECT_EQ(finish(run), QString());
    EXPECT_FALSE(controller.hasPendingDownloads(QStringLiteral("old")));
    EXPECT_TRUE(downloadsFolderEntries().isEmpty());
    EXPECT_TRUE(store.loadPendingDownloads().isEmpty());
}

TEST_F(DownloadTransfer, PreparingASourcesItemsLeavesARunningDownloadsItemAlone) {
    activeSource = QStringLiteral("src");
    const MediaItemPtr item = movie("busy");
    server.route("/busy", Route{.body = bytes(8000), .stallAfter = 100});
    const QFuture<void> run = controller.downloadItem(item);
    ASSERT_TRUE(received(item, 100));
    int asked = 0;
    controller.prepareOwnerItems(QStringLiteral("src"), [&](const MediaItemPtr& it) {
        ++asked;
        return makeItem(it->copyWith({.description = QStringLiteral("changed")}));
    });
    EXPECT_EQ(asked, 0);
    // Compares the pointers and not the contents: the running download has to keep the very same
    // item object.
    EXPECT_EQ(controller.pendingItems().find(keyOf(item))->get(), item.get());
    EXPECT_EQ(finish(controller.cancelDownloadAndWait(item)), QString());
    EXPECT_EQ(finish(run), QString());
}

TEST_F(DownloadTransfer, AnItemFetchedAgainFromANewAddressIsLeftByRemovalsAndReplacesItsRecordWhenWhole) {
    const MediaItemPtr first = movie("twice");
    server.route("/twice", Route{.body = bytes(100, 'a')});
    EXPECT_EQ(finish(controller.downloadItem(first)), QString());
    // Same id under a new url: the key and the file name stay the same, so both downloads compete
    // for one record and one path. The route stays "/twice" because the resolver goes by the id.
    MediaItemData moved = first->data();
    moved.url = QStringLiteral("http://media.example/elsewhere/twice.mkv");
    const MediaItemPtr second = makeItem(moved);
    server.route("/twice", Route{.body = bytes(4000, 'b'), .stallAfter = 100});
    const QFuture<void> run = controller.downloadItem(second);
    ASSERT_TRUE(received(second, 100));
    // Being fetched again: "delete all" leaves it.
    const QFuture<int> all = controller.removeAllDownloads();
    ASSERT_TRUE(waitFor(all));
    // Nothing was removed: the only record belongs to an item that is being fetched again.
    EXPECT_EQ(all.result(), 0);
    EXPECT_EQ(readAll(pathFor(first)), bytes(100, 'a'));
    EXPECT_EQ(finish(controller.cancelDownloadAndWait(second)), QString());
    EXPECT_EQ(finish(run), QString());
    // The finished file of the first download is not a partial file: it stays with its record.
    EXPECT_EQ(controller.downloads().find(keyOf(first))->item()->url(), first->url());
    EXPECT_EQ(readAll(pathFor(first)), bytes(100, 'a'));
    server.route("/twice", Route{.body = bytes(4000, 'b')});
    EXPECT_EQ(finish(controller.downloadItem(second)), QString());
    EXPECT_EQ(controller.downloads().find(keyOf(first))->item()->url(), second->url());
    EXPECT_EQ(readAll(pathFor(first)), bytes(4000, 'b'));
    // The second record took the place of the first under the same key, so there is still one.
    EXPECT_EQ(controller.downloads().size(), 1u);
}

TEST_F(DownloadTransfer, AnAccountItemWithoutASourceAndALiveChannelStartNothing) {
    MediaItemData account = movie("movie-1")->data();
    account.url = QStringLiteral("oxlen-xtream://movie/1.mkv");
    MediaItemData live = movie("live-1")->data();
    // Its url is an ordinary http address, so the kind alone decides that nothing starts.
    live.kind = MediaKind::live;
    for (const MediaItemData& data : {account, live}) {
        Calls calls;
        const MediaItemPtr item = makeItem(data);
        // Both are turned down before downloadItem returns: no callback is called and no pending
        // entry is made that would later show as paused.
        EXPECT_TRUE(controller.downloadItem(item, calls.callbacks()).isFinished());
        EXPECT_EQ(calls.started + calls.held, 0);
        EXPECT_TRUE(controller.pendingItems().isEmpty());
    }
}

}  // namespace
