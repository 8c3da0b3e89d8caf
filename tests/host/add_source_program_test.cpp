// The real program on the test's private display with empty XDG folders, a session bus of its own
// and a keyring on it: an M3U address from a loopback server typed into the welcome screen's form
// through the X server becomes the saved, active source, and the shell takes the screen.
#include "core/services/storage/sqlite_preferences_store.h"

#include "fake_portal.h"
#include "program_desktop.h"
#include "support/fake_http_server.h"
#include "support/futures.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace oxlen {
namespace {

using test::waitUntil;

class AddSourceProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the private display";
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(bus.running());
        environment = test::programEnvironment(home, bus.address(), {"keyring"});

        // A keyring on the private bus, unlocked with an empty password.
        QProcess keyring;
        QProcessEnvironment keyringEnv = environment;
        keyringEnv.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("keyring")));
        keyring.setProcessEnvironment(keyringEnv);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        ASSERT_TRUE(keyring.waitForStarted(5000));
        keyring.write("\n");
        keyring.closeWriteChannel();
        ASSERT_TRUE(keyring.waitForFinished(20000));
        QDBusConnection connection = bus.connect(QStringLiteral("add-source-program"));
        ASSERT_TRUE(waitUntil(
            [&] { return connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
            std::chrono::seconds(20)));
    }

    void TearDown() override {
        if (oxlen && oxlen->state() != QProcess::NotRunning) {
            oxlen->kill();
            oxlen->waitForFinished(5000);
        }
    }

    QString windowOf() { return test::programWindow(*oxlen); }

    QPoint clientTopLeft(const QString& window) { return test::clientRectOf(window).topLeft(); }

    QImage grabScreen(const QString& path) { return test::grabDisplay(path); }

    // A click at a point of the window's client area (its layout at 1280 by 800).
    void clickAt(const QString& window, int x, int y) {
        test::runTool(QStringLiteral("xdotool"),
                      {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("mousemove"),
                       QStringLiteral("--window"), window, QString::number(x), QString::number(y),
                       QStringLiteral("click"), QStringLiteral("1")});
    }

    QTemporaryDir home;
    test::PrivateBus bus;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> oxlen;
};

TEST_F(AddSourceProgram, AnAddressTypedIntoTheWelcomeFormIsSavedAndTheShellShows) {
    test::FakeHttpServer server;
    server.route("/list.m3u", 200,
                 "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/news.ts\n"
                 "#EXTINF:-1 group-title=\"Filme\",Heat\nhttp://127.0.0.1:9/movie/heat.mkv\n");
    oxlen = std::make_unique<QProcess>();
    oxlen->setProcessEnvironment(environment);
    oxlen->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    oxlen->setProgram(QStringLiteral(OXLEN_HOST_PROGRAM));
    oxlen->start();
    ASSERT_TRUE(oxlen->waitForStarted(10000));
    const QString window = windowOf();
    ASSERT_FALSE(window.isEmpty());
    QDir().mkpath(QStringLiteral(OXLEN_SCREENSHOT_DIR));
    const QString shot = QStringLiteral(OXLEN_SCREENSHOT_DIR "/host_add_source.png");

    // The welcome content: "Get started" in the brand's colour below the panel.
    const QPoint getStarted(640, 526);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage image = grabScreen(shot);
            return !image.isNull() && qRed(image.pixel(clientTopLeft(window) + getStarted + QPoint(-200, 0))) > 0x60;
        },
        std::chrono::seconds(60)));
    clickAt(window, getStarted.x(), getStarted.y());
    test::spin(std::chrono::milliseconds(500));
    // The M3U segment of the Xtream form, then the Playlist URL field of the M3U form.
    clickAt(window, 640, 267);
    test::spin(std::chrono::milliseconds(500));
    clickAt(window, 640, 493);
    test::spin(std::chrono::milliseconds(300));
    // Typed into the focused window as a user types (events sent to a window are not trusted).
    test::runTool(QStringLiteral("xdotool"),
                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("type"),
                   QStringLiteral("--delay"), QStringLiteral("5"), server.url(QStringLiteral("/list.m3u")).toString()});
    test::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                              QStringLiteral("key"), QStringLiteral("Return")});

    // Saved and active: the store names it; the welcome screen has gone.
    const QString preferences = home.filePath(QStringLiteral("data/oxlen/") + SqlitePreferencesStore::fileName());
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!QFile::exists(preferences)) return false;
            const auto stored = SqlitePreferencesStore::open(preferences);
            const std::optional<PreferenceValue> registry = stored->value(QStringLiteral("profiles_v1"));
            return registry && std::get_if<QString>(&*registry) &&
                   std::get<QString>(*registry).contains(QStringLiteral("My Playlist"));
        },
        std::chrono::seconds(60)));
    ASSERT_EQ(server.requestCount("/list.m3u") >= 1, true);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage image = grabScreen(shot);
            return !image.isNull() && qRed(image.pixel(clientTopLeft(window) + getStarted + QPoint(-200, 0))) < 0x40;
        },
        std::chrono::seconds(30)));
    test::closeWithAltF4(*oxlen, window);
    EXPECT_TRUE(waitUntil([&] { return oxlen->state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
}

}  // namespace
}  // namespace oxlen
