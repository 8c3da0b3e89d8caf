// The real program on the test's private display, with fresh XDG folders and no session bus.
#include "core/services/storage/sqlite_preferences_store.h"
#include "support/futures.h"

#include "program_desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace oxlen {
namespace {

using oxlen::test::waitUntil;

// Each test gets a fresh home folder and an environment built on it, which its starts share. That
// shared home is what lets several starts find each other's lock and socket. Processes stay in
// started until the fixture goes, and TearDown kills those still running.
class HostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the private display";
        ASSERT_TRUE(home.isValid());
        // The bus address names a path inside the fresh folder, so the program can't reach the
        // desktop's own session bus.
        environment = test::programEnvironment(home, QStringLiteral("unix:path=") + home.filePath("no-bus"));
    }

    void TearDown() override {
        // A failed assertion leaves a test early with its programs still open; they are killed
        // here so that they don't hold the display for the next test.
        for (auto& process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // The returned pointer stays valid when later starts grow the vector, because the vector moves
    // the unique_ptrs and not the processes. The fixture keeps ownership.
    QProcess* start(const QString& program = QStringLiteral(OXLEN_HOST_PROGRAM)) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process->setProgram(program);
        process->start();
        EXPECT_TRUE(process->waitForStarted(10000));
        started.push_back(std::move(process));
        return started.back().get();
    }

    // The program's shown main window, once there is one.
    QString windowOf(QProcess* process) { return test::programWindow(*process); }

    QString property(const QString& window, const QString& name) {
        return test::runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
    }

    bool iconic(const QString& window) { return property(window, QStringLiteral("WM_STATE")).contains("Iconic"); }

    // The tool that finds windows gives a decimal id while xprop prints hexadecimal, so 20971527
    // is looked for as 0x1400007. The "0x" in front keeps the tail of a longer id from matching.
    bool active(const QString& window) {
        const QString root =
            test::runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        return root.endsWith(QStringLiteral("0x%1").arg(window.toULongLong(), 0, 16));
    }

    QRect clientRect(const QString& window) { return test::clientRectOf(window); }

    // A crash or a kill by signal reads as -1, which can't be mistaken for the 0 or 1 the tests
    // expect.
    int exitCodeOf(QProcess* process) {
        EXPECT_TRUE(waitUntil([&] { return process->state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    QImage grabScreen(const QString& path) {
        int code = 0;
        QImage image = test::grabDisplay(path, &code);
        EXPECT_EQ(code, 0);
        return image;
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> started;
};

TEST_F(HostProgram, OpensItsDarkWindowWithTheApplicationsViewAndClosingExitsZero) {
    QProcess* oxlen = start();
    const QString window = windowOf(oxlen);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(clientRect(window).size(), QSize(1280, 800));
    QDir().mkpath(QStringLiteral(OXLEN_SCREENSHOT_DIR));
    const QString shot = QStringLiteral(OXLEN_SCREENSHOT_DIR "/host_window.png");
    // Painted (and placed with its frame) once the pixels away from the welcome content carry the
    // page's background and the content is drawn in the middle.
    constexpr QRgb kPage = 0xFF101114;
    QImage image;
    QRect client;
    // Client rectangle and picture are taken anew on each try, as the window may still move. In a
    // 1280 by 800 window the background is sampled at (320, 200), then 121 pixels across the
    // centre must hold at least one other colour. An empty page alone therefore doesn't count as
    // painted.
    auto painted = [&] {
        client = clientRect(window);
        image = grabScreen(shot);
        if (image.isNull() ||
            image.pixel(client.topLeft() + QPoint(client.width() / 4, client.height() / 4)) != kPage) {
            return false;
        }
        for (int dx = -60; dx <= 60; ++dx) {
            if (image.pixel(client.center() + QPoint(dx, 0)) != kPage) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(painted, std::chrono::seconds(30)));

    // F11 goes from the application's view over the window channel to the host and back.
    auto fullScreen = [&] { return property(window, QStringLiteral("_NET_WM_STATE")).contains("FULLSCREEN"); };
    // The window is activated first because xdotool sends the key to whichever window has the
    // focus.
    auto press = [&](const char* key) {
        test::runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                       QStringLiteral("--clearmodifiers"), QLatin1String(key)});
    };
    press("F11");
    ASSERT_TRUE(waitUntil(fullScreen));
    press("F11");
    ASSERT_TRUE(waitUntil([&] { return !fullScreen(); }));
    // The state property and the size change separately, so the restored size gets its own wait.
    ASSERT_TRUE(waitUntil([&] { return clientRect(window).size() == QSize(1280, 800); }));

    test::closeWithAltF4(*oxlen, window);
    EXPECT_EQ(exitCodeOf(oxlen), 0);
}

TEST_F(HostProgram, StartsItsApplicationAfterTheFirstFrameAndKeepsNoUsageRecordInThisBuild) {
    QProcess* oxlen = start();
    const QString window = windowOf(oxlen);
    ASSERT_FALSE(window.isEmpty());
    // The start-up has read the stored state: the preferences are open in the data folder.
    const QString preferences = home.filePath(QStringLiteral("data/oxlen/") + SqlitePreferencesStore::fileName());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(preferences); }, std::chrono::seconds(30)));
    test::closeWithAltF4(*oxlen, window);
    EXPECT_EQ(exitCodeOf(oxlen), 0);
    // Opened after the program has ended, so what it wrote while closing is included in the keys.
    const auto stored = SqlitePreferencesStore::open(preferences);
    EXPECT_FALSE(stored->keys().contains(QStringLiteral("usage_counter_v1"))) << stored->keys().join(',').toStdString();
}

TEST_F(HostProgram, ASecondStartBringsTheMinimisedFirstForwardAndExitsZero) {
    QProcess* first = start();
    const QString window = windowOf(first);
    ASSERT_FALSE(window.isEmpty());
    test::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(waitUntil([&] { return iconic(window); }));
    // The second process shares the first one's environment, which is how it finds the running
    // instance and hands over to it.
    QProcess* second = start();
    EXPECT_EQ(exitCodeOf(second), 0);
    ASSERT_TRUE(waitUntil([&] { return !iconic(window) && active(window); }))
        << property(window, QStringLiteral("WM_STATE")).toStdString();
    // The first instance was brought forward, not replaced.
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(HostProgram, StartsAtOnceGiveOneInstance) {
    std::vector<QProcess*> starts;
    for (int i = 0; i < 3; ++i) starts.push_back(start());
    int running = 0;
    QProcess* survivor = nullptr;
    // Waits for two of the three to end; which one stays is left open, since the starts race each
    // other.
    ASSERT_TRUE(waitUntil(
        [&] {
            int finished = 0;
            for (QProcess* p : starts) finished += p->state() == QProcess::NotRunning ? 1 : 0;
            return finished == 2;
        },
        std::chrono::seconds(60)));
    // The states are read again after the wait: had the last one ended too, running would be 0 and
    // the assertion below would fail.
    for (QProcess* p : starts) {
        if (p->state() == QProcess::NotRunning) {
            EXPECT_EQ(p->exitCode(), 0);
        } else {
            ++running;
            survivor = p;
        }
    }
    ASSERT_EQ(running, 1);
    EXPECT_FALSE(windowOf(survivor).isEmpty());
}

TEST_F(HostProgram, AKilledInstanceNeverBlocksTheNextStart) {
    QProcess* first = start();
    ASSERT_FALSE(windowOf(first).isEmpty());
    ::kill(pid_t(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    // The leftover socket file is the condition under test; without it the next start would meet a
    // clean folder and prove nothing.
    ASSERT_TRUE(QFile::exists(home.filePath(QStringLiteral("runtime/OxlenPlayerSingleInstance.socket"))));

    QProcess* next = start();
    const QString window = windowOf(next);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(next->state(), QProcess::Running);
    EXPECT_EQ(exitCodeOf(start()), 0);  // and it is the one a later start finds
}

TEST_F(HostProgram, ALockThatCannotBeMadeStillOpensTheWindow) {
    // A folder where the lock file belongs: the start goes on without single-instance protection.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("runtime/OxlenPlayerSingleInstance.lock"))));
    QProcess* oxlen = start();
    const QString window = windowOf(oxlen);
    ASSERT_FALSE(window.isEmpty()) << "exit code " << oxlen->exitCode();
    EXPECT_EQ(oxlen->state(), QProcess::Running);
    test::closeWithAltF4(*oxlen, window);
    EXPECT_EQ(exitCodeOf(oxlen), 0);
}

TEST_F(HostProgram, NoApplicationLibraryOrNoDisplayExitsOne) {
    QTemporaryDir bare;
    // The copy stands in a folder without the application's library, so the program can't load it
    // from beside itself.
    const QString copy = bare.filePath(QStringLiteral("oxlen"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OXLEN_HOST_PROGRAM), copy));
    EXPECT_EQ(exitCodeOf(start(copy)), 1);

    // A "library" that is not one.
    QDir(bare.path()).mkdir(QStringLiteral("data"));
    // Now a file has the expected name and place but can't be loaded, which must end in the same
    // exit code as a missing one.
    QFile junk(bare.filePath(QStringLiteral("data/libapp.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    EXPECT_EQ(exitCodeOf(start(copy)), 1);

    // This changes the environment that later starts in this test would use, so it comes last. It
    // names a display with no server, and the platform setting goes as well so that Qt picks the
    // platform by itself.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    EXPECT_EQ(exitCodeOf(start()), 1);
}

}  // namespace
}  // namespace oxlen
