/*
 * Runs the player's page in a real window with a real engine and gives the tests helpers to press
 * keys, find items and read the result back. SetUp makes and serves the clip and builds the pages;
 * openWindow then loads the player's layer over those pages, and playFilm starts the session that
 * the input, desktop and engine helpers reach through. One messenger joins the window and the
 * pages, so a request from the player arrives at the window it is shown in. The helpers assert
 * inside themselves, which ends only the helper: a test that must not go on after a failed one has
 * to check for it.
 */
#pragma once

// The player's page in the host's own window (its window channel through the host's messenger)
// under the private display's window manager, over the real controller and real libmpv playing a
// generated 60 s clip from a loopback server. Full screen and the mini window are read back from
// the window once the window manager has answered, never from the channel's replies.

#include "core/services/playback/engine_names.h"
#include "features/player/desktop_player_session.h"
#include "features/player/player_fixture.h"
#include "features/player/player_input.h"
#include "host/host_window.h"
#include "host/window_manager_sync.h"
#include "ui/qml_module.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QScreen>
#include <QTest>

namespace oxlen::player_test {

// The clip the seeks run on: 60 s of a test pattern with a key frame every second.
inline const QByteArray& minuteClip() {
    // Made on the first call and kept for the rest of the process, so the tests share one encoding
    // run. A failed run is kept too, as an empty array.
    static const QByteArray bytes = [] {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("minute.ts"));
        QProcess ffmpeg;
        // ffmpeg takes the container from the .ts ending. The key frame each second comes from -g
        // 25 at 25 frames per second, which gives a seek a nearby frame to land on.
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"),
                                                QStringLiteral("-loglevel"),
                                                QStringLiteral("error"),
                                                QStringLiteral("-y"),
                                                QStringLiteral("-f"),
                                                QStringLiteral("lavfi"),
                                                QStringLiteral("-i"),
                                                QStringLiteral("testsrc=size=320x240:rate=25:duration=60"),
                                                QStringLiteral("-f"),
                                                QStringLiteral("lavfi"),
                                                QStringLiteral("-i"),
                                                QStringLiteral("sine=frequency=440:sample_rate=48000:duration=60"),
                                                QStringLiteral("-c:v"),
                                                QStringLiteral("mpeg2video"),
                                                QStringLiteral("-g"),
                                                QStringLiteral("25"),
                                                QStringLiteral("-q:v"),
                                                QStringLiteral("6"),
                                                QStringLiteral("-c:a"),
                                                QStringLiteral("mp2"),
                                                QStringLiteral("-b:a"),
                                                QStringLiteral("64k"),
                                                path});
        // Waits up to two minutes. If ffmpeg cannot start, no file exists to open and the result
        // is empty, which SetUp reports.
        ffmpeg.waitForFinished(120000);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// Keeps the tests from touching the system's power state. It reports success at once, from inside
// set, so a caller waiting for the answer is not held up.
class NoPowerRequest final : public host::PowerRequest {
public:
    void set(const QString&, Done done) override { done(true); }
    void clear() override {}
};

class DesktopPlayerFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A fatal failure in the base's SetUp returns only from that call; going on would use a
        // controller that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs the private display";
        // The volume remembered by an earlier test in this process would otherwise be applied to
        // this one's player.
        DesktopPlayerSession::forgetRun();
        clipBytes = minuteClip();
        ASSERT_FALSE(clipBytes.isEmpty()) << "ffmpeg made no clip";
        // The path ends in .mp4 but the bytes are a transport stream; the engine recognises the
        // format by its content.
        serveClip("/movie/film.mp4");
        // The services carry the address of the messenger, a member of this class, so the pages
        // have to be gone before it is.
        pages = std::make_unique<PlayerPages>(
            controller->sources().session(),
            PlayerSessionServices{controller->library(), controller->playback(), controller->settings(), texts, timers,
                                  clock, &reporting, [this](const PlayerRoute& route) { return makeEngine(route); },
                                  &lifecycle, &toasts, &messenger});
    }
    void TearDown() override {
        // The order matters: the window shows items that belong to the QML engine, and those items
        // use the pages. So the window goes first, then the engine, and the base's part last.
        // After an early return from SetUp both pointers are null and resetting them does nothing.
        hostWindow.reset();
        qml.reset();
        DesktopPlayerSession::forgetRun();
        PlayerFixture::TearDown();
    }

    // The host's window with the player's layer as the application's root item.
    void openWindow(QSize size = QSize(960, 540)) {
        qml = std::make_unique<QQmlEngine>();
        addQmlModuleImportPath(*qml);
        host::HostWindow::Services services;
        // The host calls this to get its content. It reads the engine and the pages through this
        // fixture, so both must exist before the window is created.
        services.loadApplication = [this](const host::EngineProject&, Messenger*) -> std::optional<AppEntryResult> {
            QQmlComponent component(qml.get(), qmlFileUrl(QStringLiteral("PlayerLayer")));
            // The pages are given as an initial property, so they are set before the layer's
            // bindings are first evaluated.
            QObject* made = component.createWithInitialProperties({{"pages", QVariant::fromValue(pages.get())}});
            auto* root = qobject_cast<QQuickItem*>(made);
            // Null either because nothing was created or because the root is no visual item. In
            // the second case the object has no owner yet and is deleted here; deleting null does
            // nothing.
            if (!root) {
                ADD_FAILURE() << component.errorString().toStdString();
                delete made;
                return std::nullopt;
            }
            AppEntryResult result;
            result.rootItem = root;
            // Counts the request, then hands the answer on to the pages, which decide when the
            // exit may go on.
            result.requestExit = [this](std::function<void(bool)> answer) {
                ++exitRequests;
                pages->requestExit(std::move(answer));
            };
            return result;
        };
        services.powerRequest = [] { return std::make_unique<NoPowerRequest>(); };
        // The project's path need not exist: the loader above ignores the project it is given.
        hostWindow = std::make_unique<host::HostWindow>(host::EngineProject{QStringLiteral("/nowhere/data"), {}},
                                                        messenger, services);
        ASSERT_TRUE(hostWindow->CreateNativeWindow(QStringLiteral("Oxlen"), QPoint(10, 10), size));
        // Each step waits for the one before: exposed, then the window manager caught up, then
        // activated. A window manager can ignore an activation request for a window it has not
        // mapped yet.
        ASSERT_TRUE(test::waitUntil([&] { return hostWindow->isExposed(); }, 20s));
        ASSERT_TRUE(settled());
        hostWindow->requestActivate();
        ASSERT_TRUE(test::waitUntil([&] { return hostWindow->isActive(); }, 10s));
    }
    ::testing::AssertionResult settled() {
        if (host_test::WindowManagerSync().caughtUp()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window manager did not catch up";
    }
    QQuickItem* find(const QString& name) const { return test::findItem(hostWindow->contentItem(), name); }
    // Null before a session exists, and desktop() passes that on, so a test can poll either while
    // the player is still starting.
    PlayerInput* input() const { return session() ? session()->input() : nullptr; }
    DesktopPlayerSession* desktop() const { return input() ? input()->desktop() : nullptr; }
    QRect screenArea() const { return QGuiApplication::primaryScreen()->geometry(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        // Sends a press and a release straight to the window, whichever window has the system's
        // focus.
        QTest::keyClick(hostWindow.get(), key, modifiers);
        (void)text;
    }
    // Starts the film and waits until it plays and shows frames.
    void playFilm() {
        film = addFilm();
        ASSERT_TRUE(film);
        // The future is kept in the fixture, so a test can still look at how the start ended.
        played = pages->playItem(film);
        ASSERT_TRUE(session());
        ASSERT_TRUE(test::waitUntil([&] { return playing(); }, 30s));
    }
    // The engine's own position, read back from it.
    double enginePosition() const {
        // -1 stands for no answer: the engine gave no access or the reply did not come in time. A
        // reply without a usable value reads as 0.
        auto access = session()->engine()->engineProperties();
        if (!access) return -1;
        QFuture<QVariant> value = access->get(engine::kTimePos);
        if (!test::waitFor(value)) return -1;
        return value.result().toDouble();
    }
    QImage grab() { return hostWindow->grabWindow(); }

    // Declared before the window that uses it, and the QML engine before the window too, so plain
    // destruction keeps the order of TearDown.
    host::HostMessenger messenger;
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<host::HostWindow> hostWindow;
    MediaItemPtr film;
    QFuture<void> played;
    int exitRequests = 0;
};

}  // namespace oxlen::player_test
