/*
 * Exercises SingleInstance on real lock files and local sockets, each test in temporary folders of
 * its own. Rivals for the lock are further SingleInstance objects in the test process or a python3
 * child that takes flock on the path given by lockPath(). The working order is tryLock() first,
 * then listen() by the holder, then notifyRunningInstance() from an instance without the lock.
 * What crosses the socket shows later, as an activationRequested signal or a closed connection, so
 * the tests wait for it.
 */
#include "host/platform/single_instance.h"
#include "support/futures.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace oxlen::host {
namespace {

using oxlen::test::waitUntil;
using Lock = SingleInstance::Lock;

// Another process holding the lock file as an instance does; one at a time.
std::unique_ptr<QProcess>& lockHolder() {
    // Static because the table case that starts the process has returned before tryLock() runs;
    // the holder has to live on until releaseLockElsewhere().
    static std::unique_ptr<QProcess> holder;
    return holder;
}

// Returns true only after the child has printed its line, which it does once flock() has returned,
// so the lock is held by then. The child flushes because output to a pipe is buffered, and sleeps
// with f open because closing the file would drop the lock.
bool holdLockElsewhere(const QString& lockPath) {
    auto holder = std::make_unique<QProcess>();
    holder->setProgram(QStringLiteral("python3"));
    holder->setArguments({QStringLiteral("-c"),
                          QStringLiteral("import fcntl, sys, time\n"
                                         "f = open(sys.argv[1], 'w')\n"
                                         "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                         "print('locked', flush=True)\n"
                                         "time.sleep(600)\n"),
                          lockPath});
    holder->start();
    if (!holder->waitForStarted(5000) || !waitUntil([&] { return holder->canReadLine(); })) return false;
    lockHolder() = std::move(holder);
    return true;
}

void releaseLockElsewhere() {
    if (auto& holder = lockHolder()) {
        // kill() only sends the signal; waiting for the end lets the child's descriptor, and the
        // lock with it, go before the next case.
        holder->kill();
        holder->waitForFinished(5000);
        holder.reset();
    }
}

TEST(SingleInstance, OneLockPerRuntimeFolderAndItIsFreeAgainWhenItsHolderGoes) {
    QTemporaryDir folder;
    auto first = std::make_unique<SingleInstance>(folder.path());
    SingleInstance second(folder.path());
    EXPECT_EQ(first->tryLock(), Lock::taken);
    // Both objects belong to this process, so the lock has to keep apart two instances of one
    // process as well as two processes.
    EXPECT_EQ(second.tryLock(), Lock::heldElsewhere);
    QTemporaryDir elsewhere;
    EXPECT_EQ(SingleInstance(elsewhere.path()).tryLock(), Lock::taken);
    // Destruction gives the lock back, and second can then try again on the same object that was
    // refused before.
    first.reset();
    EXPECT_EQ(second.tryLock(), Lock::taken);
}

// Only a lock another process holds means another instance runs; a lock that cannot be had at all
// is one warning, and the start goes on without the protection.
TEST(SingleInstance, OnlyAHeldLockMeansAnotherInstance) {
    const struct {
        const char* what;
        std::function<QString(const QTemporaryDir& home)> runtimeFolder;
        Lock expected;
        int warnings;
    } cases[] = {
        {"a missing runtime folder", [](const QTemporaryDir& home) { return home.filePath("gone"); }, Lock::unavailable,
         1},
        {"a folder at the lock path",
         [](const QTemporaryDir& home) {
             EXPECT_TRUE(QDir().mkpath(SingleInstance(home.path()).lockPath()));
             return home.path();
         },
         Lock::unavailable, 1},
        {"the lock held by another process",
         [](const QTemporaryDir& home) {
             EXPECT_TRUE(holdLockElsewhere(SingleInstance(home.path()).lockPath()));
             return home.path();
         },
         Lock::heldElsewhere, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        // The case prepares its folder before the log capture begins, so the count holds just what
        // the instance itself logs.
        const QString folder = c.runtimeFolder(home);
        test::LogCapture log;
        SingleInstance instance(folder);
        EXPECT_EQ(instance.tryLock(), c.expected);
        EXPECT_FALSE(instance.holdsLock());
        EXPECT_EQ(log.warnings("oxlen.host").size(), c.warnings) << log.text().toStdString();
        // Without the lock listen() refuses, and the unchanged count below shows that it adds no
        // warning of its own.
        EXPECT_FALSE(instance.listen());
        EXPECT_EQ(log.warnings("oxlen.host").size(), c.warnings) << log.text().toStdString();
        releaseLockElsewhere();
    }
}

TEST(SingleInstance, RacingStartsGiveOneHolder) {
    QTemporaryDir folder;
    constexpr int starts = 16;
    std::vector<std::unique_ptr<SingleInstance>> instances;
    for (int i = 0; i < starts; ++i) instances.push_back(std::make_unique<SingleInstance>(folder.path()));
    std::promise<void> go;
    std::shared_future<void> ready = go.get_future().share();
    std::vector<std::future<bool>> results;
    for (auto& instance : instances) {
        SingleInstance* target = instance.get();
        // std::launch::async forces a thread for each start; deferred tasks would run one after
        // another inside get() and race nothing. target is captured by value because it ends with
        // its round of the loop.
        results.push_back(std::async(std::launch::async, [target, ready] {
            ready.wait();
            return target->tryLock() == Lock::taken;
        }));
    }
    go.set_value();
    int holders = 0;
    // The winner keeps its lock while the others try, as instances lives to the end of the test,
    // so 16 tries give a sum of 1.
    for (auto& result : results) holders += result.get() ? 1 : 0;
    EXPECT_EQ(holders, 1);
}

TEST(SingleInstance, ALaterStartAsksTheHolderToComeForward) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_EQ(first.tryLock(), Lock::taken);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    SingleInstance later(folder.path());
    EXPECT_FALSE(later.notifyRunningInstance());  // nobody listens yet: the later start just leaves
    ASSERT_TRUE(first.listen());
    ASSERT_EQ(later.tryLock(), Lock::heldElsewhere);
    EXPECT_TRUE(later.notifyRunningInstance());
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
    EXPECT_TRUE(later.notifyRunningInstance());
    ASSERT_TRUE(waitUntil([&] { return activations == 2; }));
}

TEST(SingleInstance, OtherTalkOnTheSocketIsReadWithABoundAndIgnored) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_EQ(first.tryLock(), Lock::taken);
    // A short idle limit, so that the silent client below is dropped well within the test's wait.
    ASSERT_TRUE(first.listen(std::chrono::milliseconds(50)));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    QLocalSocket flood;
    flood.connectToServer(first.socketPath());
    ASSERT_TRUE(flood.waitForConnected(5000));
    // 100000 bytes without a newline: the holder must hang up instead of collecting a line that
    // does not end.
    flood.write(QByteArray(100000, 'x'));
    ASSERT_TRUE(waitUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }));

    QLocalSocket silent;  // says nothing: dropped after the idle limit
    silent.connectToServer(first.socketPath());
    ASSERT_TRUE(silent.waitForConnected(5000));
    ASSERT_TRUE(waitUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }));

    QLocalSocket other;
    other.connectToServer(first.socketPath());
    ASSERT_TRUE(other.waitForConnected(5000));
    other.write("hello\n");
    ASSERT_TRUE(waitUntil([&] { return other.state() == QLocalSocket::UnconnectedState; }));
    // Checked after the three connections have closed, so it covers the flood, the silence and the
    // complete but unknown line.
    EXPECT_EQ(activations, 0);
}

TEST(SingleInstance, AStaleSocketNeverBlocksTheNextHolder) {
    QTemporaryDir folder;
    const QString socketPath = SingleInstance(folder.path()).socketPath();
    // A socket bound and never unlinked, as a killed instance leaves it.
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the socket file and close() leaves it there. As nothing listens on it, a
    // connection is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath));

    SingleInstance later(folder.path());
    EXPECT_FALSE(later.notifyRunningInstance());  // the dead socket refuses: the start just leaves
    SingleInstance next(folder.path());
    ASSERT_EQ(next.tryLock(), Lock::taken);
    // The old file still occupies the name, and bind() fails on an existing path, so the holder
    // has to get it out of the way before it can listen.
    ASSERT_TRUE(next.listen());
    int activations = 0;
    QObject::connect(&next, &SingleInstance::activationRequested, [&] { ++activations; });
    EXPECT_TRUE(later.notifyRunningInstance());
    ASSERT_TRUE(waitUntil([&] { return activations == 1; }));
}

TEST(SingleInstance, AKilledHolderLeavesTheLockFree) {
    QTemporaryDir folder;
    // Another process takes the lock and is killed while it holds it.
    QProcess holder;
    holder.setProgram(QStringLiteral("python3"));
    holder.setArguments({QStringLiteral("-c"),
                         QStringLiteral("import fcntl, sys, time\n"
                                        "f = open(sys.argv[1], 'w')\n"
                                        "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                        "print('locked', flush=True)\n"
                                        "time.sleep(600)\n"),
                         SingleInstance(folder.path()).lockPath()});
    holder.start();
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return holder.canReadLine(); }));
    SingleInstance next(folder.path());
    EXPECT_EQ(next.tryLock(), Lock::heldElsewhere);
    ::kill(pid_t(holder.processId()), SIGKILL);
    // The kernel drops a flock when its last descriptor closes, which the end of the process
    // brings about. A try before that end could still find the lock held.
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_EQ(next.tryLock(), Lock::taken);
}

}  // namespace
}  // namespace oxlen::host
