/*
 * Runs a HostWindow inside the test process and checks its placement, modes, drawing, closing and
 * title bar. The fixture hands it fake services, so the application's start, its exit answers, the
 * power request and the system theme are steered through fixture fields. Commands mostly travel
 * from a DesktopWindow client over the shared messenger to the window. Qt reports an asked
 * geometry before the window manager has acted on it, so tests settle the window first and wait on
 * WindowManagerSync before they trust a position. Tests that can't do without a window manager are
 * skipped elsewhere.
 */
#include "host/host_window.h"
#include "core/services/playback/desktop_window.h"
#include "host/platform/display.h"
#include "host/window_manager_sync.h"
#include "support/futures.h"
#include "support/private_display.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QSGSimpleRectNode>
#include <QScreen>
#include <QSemaphore>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <optional>
#include <ostream>
#include <vector>

// GoogleTest finds PrintTo through the argument's namespace, so it has to stand in the one QRect
// lives in, which these macros open if Qt was built with one.
QT_BEGIN_NAMESPACE
// Geometries read as such in failure messages.
static void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace oxlen::host_test {
namespace {

using namespace oxlen::host;

using oxlen::test::await;
using oxlen::test::waitUntil;

// Grants each request at once. The clears are counted in the fixture's integer, because the window
// owns this object and may destroy it before the test looks.
class FakePowerRequest : public PowerRequest {
public:
    explicit FakePowerRequest(int& clears) : clears_(clears) {}
    void set(const QString&, Done done) override { done(true); }
    void clear() override { ++clears_; }

private:
    int& clears_;
};

// Lets a test play the system's theme changes. watch() publishes the address of the stored
// callback through the fixture's pointer and reports dark at once; the destructor sets the pointer
// back to null so that no test calls into a destroyed object.
class FakeAppearance : public SystemAppearance {
public:
    explicit FakeAppearance(Changed*& hook) : hook_(hook) {}
    ~FakeAppearance() override { hook_ = nullptr; }
    void watch(Changed changed) override {
        // Stored first, so the published address is that of the member and not of the parameter,
        // which ends with this call.
        changed_ = std::move(changed);
        hook_ = &changed_;
        changed_(true);
    }

private:
    Changed*& hook_;
    Changed changed_;
};

// Asks the X server, not Qt, what the window carries. The id is read on each call because
// switching modes can give the window a new native one.
QString xprop(QWindow* window, const char* property) {
    QProcess process;
    process.start(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(window->winId()), QLatin1String(property)});
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Blocks until the tool has ended, and the test's event loop doesn't run meanwhile: the input it
// caused reaches the window at the next wait or spin.
void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
}

// A rectangle whose colour the render thread reads back as it synchronises.
class Swatch : public QQuickItem {
public:
    // Without this flag the scene graph never calls updatePaintNode.
    Swatch() { setFlag(ItemHasContents); }
    // Only schedules a frame; the colour reaches the render side at the next synchronisation.
    void paint(QColor color) {
        color_ = color;
        update();
    }
    // Written on the render thread and read by the test at any moment, hence atomic. color_ needs
    // no such care, as the GUI thread stands still while updatePaintNode runs.
    std::atomic<QRgb> synchronised{0};

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override {
        // The scene graph owns the node and hands the earlier one back, so a node is made for the
        // first frame and reused after that.
        auto* node = old ? static_cast<QSGSimpleRectNode*>(old) : new QSGSimpleRectNode;
        node->setRect(boundingRect());
        node->setColor(color_);
        synchronised = color_.rgba();
        return node;
    }

private:
    QColor color_ = Qt::black;
};

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The closures use the fixture's fields, so a window must not outlive the fixture; in
        // these tests it is a local variable of the test body.
        services.loadApplication = [this](const EngineProject& project, Messenger* m) -> std::optional<AppEntryResult> {
            seenArguments = project.arguments;
            seenMessenger = m;
            // No result stands for an application that failed to start.
            if (!startApplication) return std::nullopt;
            AppEntryResult result;
            result.rootItem = new QQuickItem;
            result.rootItem->setObjectName(QStringLiteral("root"));
            // Left empty otherwise, so a window without this hook has nobody to ask before it
            // closes.
            if (askBeforeExit) {
                result.requestExit = [this](std::function<void(bool)> answer) {
                    // The answer is kept, not given, so the test chooses when it comes and whether
                    // it is yes or no.
                    exitAnswers.push_back(std::move(answer));
                };
            }
            return result;
        };
        services.powerRequest = [this] { return std::make_unique<FakePowerRequest>(powerClears); };
        services.appearance = [this] { return std::make_unique<FakeAppearance>(appearanceHook); };
    }

    bool underWindowManager() const { return QGuiApplication::platformName() == QLatin1String("xcb"); }

    std::unique_ptr<host::HostWindow> create() {
        auto window = std::make_unique<host::HostWindow>(EngineProject{QStringLiteral("/nowhere/data"), {"a"}},
                                                         messenger, services);
        // The outcome goes into created and the window is returned either way, so a test can also
        // examine one that failed to open.
        created = window->CreateNativeWindow(QStringLiteral("Oxlen"), QPoint(10, 10), QSize(1280, 800));
        return window;
    }

    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // The window manager has framed the window and it sits centred, frame included.
    ::testing::AssertionResult settled(host::HostWindow& window) const {
        const QRect area = available();
        // A frame equal to the client area means the window manager hasn't decorated the window
        // yet. On a 1920 by 1080 work area a 1290 by 830 frame counts as centred at (315, 125).
        auto centred = [&] {
            const QRect frame = window.frameGeometry();
            return frame != window.geometry() && frame.left() == area.left() + (area.width() - frame.width()) / 2 &&
                   frame.top() == area.top() + (area.height() - frame.height()) / 2;
        };
        // The window reports the asked geometry at once: centred counts once the window manager has
        // answered every request.
        auto placed = [&](std::chrono::milliseconds limit) {
            // Checked again after the sync, because a late answer may have moved a window that
            // looked centred a moment before.
            return waitUntil(centred, limit) && WindowManagerSync().caughtUp() && centred();
        };
        if (placed(std::chrono::seconds(5))) return ::testing::AssertionSuccess();
        // A window mapped while a freshly started openbox was not yet handling requests stays
        // unmanaged (seen under heavy load): mapped again, the window manager takes it.
        window.hide();
        window.show();
        if (placed(oxlen::test::kWaitLimit)) return ::testing::AssertionSuccess();
        const QRect frame = window.frameGeometry();
        const QRect client = window.geometry();
        // Both attempts failed: the message collects what the X server says about frame, state and
        // parent next to what Qt believes.
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("xprop -id %1 _NET_FRAME_EXTENTS WM_STATE; xwininfo -tree -id %1 | "
                                                  "grep -i parent; echo $DISPLAY")
                                       .arg(window.winId())});
        probe.waitForFinished(10000);
        return ::testing::AssertionFailure()
               << probe.readAll().toStdString() << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
               << "x" << frame.height() << " client " << client.x() << "," << client.y() << " " << client.width() << "x"
               << client.height();
    }

    // The mini window as the window manager shows it: 400 by 225 inside its frame, the whole window
    // 16 pixels from the bottom right of the work area.
    ::testing::AssertionResult miniPlaced(host::HostWindow& window) const {
        const QRect area = available();
        const QRect frame = window.frameGeometry();
        const QRect client = window.geometry();
        // x plus width is used instead of right(), which QRect defines as one less. On a 1920 by
        // 1080 work area the frame must end at 1904 and 1064. It returns a result without waiting,
        // so callers sync first.
        if (window.isVisible() && client.size() == QSize(400, 225) && frame != client &&
            frame.x() + frame.width() == area.x() + area.width() - 16 &&
            frame.y() + frame.height() == area.y() + area.height() - 16 &&
            !(window.windowStates() & Qt::WindowFullScreen))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "frame " << ::testing::PrintToString(frame) << " client " << ::testing::PrintToString(client)
               << " states " << int(window.windowStates());
    }

    HostMessenger messenger;
    host::HostWindow::Services services;
    bool startApplication = true;
    bool askBeforeExit = false;
    bool created = false;
    QByteArrayList seenArguments;
    Messenger* seenMessenger = nullptr;
    // One entry for each time the window asked; the size tells how often, and calling an entry
    // gives the answer.
    std::vector<std::function<void(bool)>> exitAnswers;
    int powerClears = 0;
    // Null until the window watches the theme and again once its watcher is destroyed.
    SystemAppearance::Changed* appearanceHook = nullptr;
};

TEST_F(HostWindowTest, OpensCentredWithItsMinimumAndTheApplicationsRootView) {
    auto window = create();
    ASSERT_TRUE(created);
    EXPECT_EQ(window->title(), QStringLiteral("Oxlen"));
    EXPECT_EQ(seenArguments, QByteArrayList{"a"});
    EXPECT_EQ(seenMessenger, &messenger);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    QQuickItem* root = window->rootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->objectName(), QStringLiteral("root"));
    EXPECT_EQ(root->parentItem(), window->contentItem());
    const QRect area = available();
    // 1280 by 800 where it fits (the private display is 1920 by 1080), else clamped.
    const QSize expected(std::min(1280, area.width()), std::min(800, area.height()));
    // The root item follows the window's size, which may still change after creation, so this
    // waits for the two to agree.
    ASSERT_TRUE(waitUntil([&] { return root->size() == QSizeF(window->size()); }));
    if (underWindowManager()) {
        // Once the frame is known the whole window, frame included, is centred.
        ASSERT_TRUE(settled(*window)) << window->frameGeometry().x() << "," << window->frameGeometry().y();
        EXPECT_EQ(window->geometry().size(), expected);
    }
    EXPECT_EQ(window->color().rgba(), hostBackground);
}

TEST_F(HostWindowTest, AFrameAskedWhileOneIsDrawnLeavesTheEventLoopRunningAndFollowsTheSwap) {
    auto window = create();
    ASSERT_TRUE(created);
    // Placed and framed first: a window manager's late moves bring frames of their own.
    if (underWindowManager()) {
        ASSERT_TRUE(settled(*window));
    }
    Swatch swatch;
    swatch.setSize(QSizeF(200, 200));
    swatch.setParentItem(window->rootItem());
    // Counts finished frames. The direct connection is needed because the signal comes from the
    // render thread; a queued one would count late, after the event loop had turned.
    std::atomic<int> swapped{0};
    QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { ++swapped; }, Qt::DirectConnection);
    swatch.paint(Qt::red);
    // A complete red frame first, so that the render thread is known to be working before it is
    // held.
    ASSERT_TRUE(waitUntil([&] { return swatch.synchronised == QColor(Qt::red).rgba() && swapped > 0; }));

    // The green frame's drawing waits on the render thread until the event loop has run a while
    // (or, blocked, for at most five seconds).
    const QRgb green = QColor(Qt::green).rgba();
    QSemaphore release;
    std::atomic<bool> holding{false};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    // Connected directly so that the wait below blocks the render thread and not the event loop
    // under test.
    QObject::connect(
        window.get(), &QQuickWindow::beforeRendering, window.get(),
        [&] {
            // The colour is compared first, so earlier frames don't use up held. The exchange then
            // lets just one green frame wait, and later frames pass.
            if (swatch.synchronised != green || held.exchange(true)) return;
            holding = true;
            // True if the event loop gave the release in time, false if the five seconds ran out
            // because that loop was itself blocked.
            released = release.tryAcquire(1, 5000);
            holding = false;
        },
        Qt::DirectConnection);
    swatch.paint(Qt::green);
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    // Taken while green is held, so green's swap isn't in it yet. From 3, green makes 4 and blue
    // 5, which is why the last check asks for more than swappedBefore + 1.
    const int swappedBefore = swapped;

    // Asked while the green frame is drawn: the event loop goes on meanwhile, and the blue frame
    // is not synchronised before the green one is out.
    swatch.paint(Qt::blue);
    int ticks = 0;
    QRgb shownAtRelease = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Twenty ticks of 5 milliseconds mean the loop ran for about a tenth of a second during
        // the held frame. The colour is read before the release, as blue may be synchronised right
        // after it; further ticks do nothing.
        if (++ticks != 20) return;
        shownAtRelease = swatch.synchronised;
        release.release();
    });
    ticker.start();
    // Holding was already seen true above, so its being false now means the green frame has been
    // let go.
    ASSERT_TRUE(waitUntil([&] { return held && !holding; }));
    EXPECT_TRUE(released) << "the event loop waited for the frame being drawn";
    EXPECT_EQ(shownAtRelease, green);
    // The blue frame is drawn after the green one's swap.
    EXPECT_TRUE(
        waitUntil([&] { return swatch.synchronised == QColor(Qt::blue).rgba() && swapped > swappedBefore + 1; }));
}

TEST_F(HostWindowTest, AnApplicationThatDoesNotStartFailsTheWindow) {
    startApplication = false;
    auto window = create();
    EXPECT_FALSE(created);
    EXPECT_FALSE(window->isVisible());
    // A window that failed to open must not leave a handler behind on the messenger.
    EXPECT_FALSE(messenger.hasHandler(QLatin1String(windowChannel)));
}

TEST_F(HostWindowTest, FullScreenCoversTheScreenAndTwoTogglesReturnToTheEarlierPlacement) {
    if (!underWindowManager()) GTEST_SKIP() << "needs a window manager";
    auto window = create();
    ASSERT_TRUE(created);
    ASSERT_TRUE(settled(*window));
    WindowManagerSync sync;
    // Neither the default size nor centred, so a return to the opening placement instead of the
    // earlier one would show.
    window->setGeometry(QRect(100, 120, 900, 640));
    ASSERT_TRUE(sync.caughtUp());
    ASSERT_EQ(window->geometry(), QRect(100, 120, 900, 640));
    const DesktopWindow client(&messenger);
    await(client.toggleFullScreen());
    EXPECT_TRUE(await(client.isFullScreen()));
    // The minimum is lifted in full screen and has to be back after the second toggle.
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));
    const QRect screen = window->screen()->geometry();
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == screen; })) << window->geometry().x();
    await(client.toggleFullScreen());
    EXPECT_FALSE(await(client.isFullScreen()));
    // The window reports the asked geometry at once: what counts is what the window manager made.
    ASSERT_TRUE(sync.caughtUp());
    ASSERT_EQ(window->geometry(), QRect(100, 120, 900, 640));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    // Not in full screen: nothing changes, and it succeeds.
    await(client.exitFullScreen());
    EXPECT_FALSE(window->fullScreen());
}

TEST_F(HostWindowTest, TheMiniWindowIsATopmost16To9WindowAtTheBottomRight) {
    if (!underWindowManager()) GTEST_SKIP() << "needs a window manager";
    auto window = create();
    ASSERT_TRUE(created);
    ASSERT_TRUE(settled(*window));
    const QRect before = window->geometry();
    const DesktopWindow client(&messenger);
    await(client.enterMiniWindow());
    EXPECT_TRUE(await(client.isMiniWindow()));
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    // The mini window has neither a minimise nor a maximise button.
    EXPECT_FALSE(window->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), QSize(256, 144));
    const QRect area = available();
    ASSERT_TRUE(waitUntil([&] {
        const QRect frame = window->frameGeometry();
        return window->isVisible() && window->geometry().size() == QSize(400, 225) &&
               frame.x() + frame.width() == area.x() + area.width() - 16 &&
               frame.y() + frame.height() == area.y() + area.height() - 16;
    })) << window->frameGeometry().x()
        << "," << window->frameGeometry().y();

    // The flag checked above is Qt's side; this asks whether the window manager has put the window
    // on top too.
    EXPECT_TRUE(waitUntil([&] { return xprop(window.get(), "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"); }))
        << xprop(window.get(), "_NET_WM_STATE").toStdString();

    // The window manager resizes it (here: wider): the height follows to keep 16:9.
    window->resize(600, 225);
    // The height for a width of 600 is 600 * 225 / 400 = 337.5, rounded up to 338.
    ASSERT_TRUE(waitUntil([&] { return window->geometry().size() == QSize(600, 338); }))
        << window->geometry().width() << "x" << window->geometry().height();
    // Narrower than the minimum is refused.
    window->resize(100, 100);
    // Gives the refused size time to take effect, if it wrongly did, before the size is judged.
    oxlen::test::spin(std::chrono::milliseconds(50));
    // The ratio is compared by cross-multiplication and must be exact: 256 by 144 gives 57600 on
    // both sides. The earlier 600 by 338 gives 135000 against 135200, so this can't pass on the
    // old size.
    ASSERT_TRUE(waitUntil([&] {
        const QSize size = window->geometry().size();
        return size.width() >= 256 && size.height() >= 144 && size.width() * 225 == size.height() * 400;
    })) << window->geometry().width()
        << "x" << window->geometry().height();

    await(client.exitMiniWindow());
    EXPECT_FALSE(await(client.isMiniWindow()));
    EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->geometry() == before; }));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
}

TEST_F(HostWindowTest, TheMiniWindowMovesWithThePressedButtonAfterADragStarts) {
    if (!underWindowManager()) GTEST_SKIP() << "needs a window manager";
    auto window = create();
    ASSERT_TRUE(created);
    ASSERT_TRUE(settled(*window));
    const DesktopWindow client(&messenger);
    WindowManagerSync sync;
    await(client.enterMiniWindow());
    // Until the window manager has placed it, the window reports the asked frame position as its
    // own: the start is read from where the window manager put it.
    ASSERT_TRUE(sync.caughtUp());
    ASSERT_TRUE(miniPlaced(*window));
    const QRect before = window->frameGeometry();
    // A point inside the client area, so the press reaches the application and not the frame,
    // which the window manager would drag by itself.
    const QPoint grip = window->geometry().center();
    xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1"});
    // The drag needs a button that Qt already knows to be down, and the press arrives through the
    // event loop.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::mouseButtons() & Qt::LeftButton; }));
    await(client.startWindowDrag());  // answered before the move
    oxlen::test::spin(std::chrono::milliseconds(100));
    // The window manager runs its move loop before the pointer moves.
    ASSERT_TRUE(sync.caughtUp());
    xdotool({"mousemove", QString::number(grip.x() - 300), QString::number(grip.y() - 200)});
    // The button stays down a little longer so that the window manager can follow the pointer
    // before the drag ends.
    oxlen::test::spin(std::chrono::milliseconds(100));
    xdotool({"mouseup", "1"});
    // The pointer went 300 left and 200 up, and the frame's corner must have moved by exactly
    // that.
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry().topLeft() == before.topLeft() - QPoint(300, 200); }))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " from " << before.x() << ","
        << before.y();
}

TEST_F(HostWindowTest, MiniWindowAndFullScreenLeaveEachOtherFirst) {
    if (!underWindowManager()) GTEST_SKIP() << "needs a window manager";
    auto window = create();
    ASSERT_TRUE(created);
    ASSERT_TRUE(settled(*window));
    WindowManagerSync sync;
    ASSERT_TRUE(sync.caughtUp());
    const QRect normal = window->geometry();
    const DesktopWindow client(&messenger);
    // The mini window is asked for without waiting for full screen to show, so the switch has to
    // cope with a change still under way.
    await(client.toggleFullScreen());
    await(client.enterMiniWindow());
    EXPECT_FALSE(await(client.isFullScreen()));
    EXPECT_TRUE(await(client.isMiniWindow()));
    // The window reports the asked geometry at once: what counts is what the window manager made.
    ASSERT_TRUE(sync.caughtUp());
    ASSERT_TRUE(miniPlaced(*window));
    // Back to the normal window, not to full screen.
    await(client.exitMiniWindow());
    ASSERT_TRUE(sync.caughtUp());
    ASSERT_EQ(window->geometry(), normal);
    EXPECT_FALSE(window->windowStates() & Qt::WindowFullScreen);

    // The other way round: full screen entered from the mini window must drop its topmost flag and
    // later return to the normal window, not to the mini one.
    await(client.enterMiniWindow());
    await(client.toggleFullScreen());
    EXPECT_FALSE(await(client.isMiniWindow()));
    EXPECT_TRUE(await(client.isFullScreen()));
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == window->screen()->geometry(); }));
    EXPECT_FALSE(window->flags() & Qt::WindowStaysOnTopHint);
    await(client.toggleFullScreen());
    ASSERT_TRUE(sync.caughtUp());
    ASSERT_EQ(window->geometry(), normal);
}

// Every answer of the window manager reaches the window on a turn of its own, as when a busy event
// loop takes them one by one (Qt otherwise drops a configure notification while a newer one for the
// same window waits behind it).
class EachAnswerOnItsOwnTurn {
public:
    // The attribute belongs to the whole process, so the earlier value is kept and put back for
    // the tests that follow.
    EachAnswerOnItsOwnTurn() : before_(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents)) {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    }
    EachAnswerOnItsOwnTurn(const EachAnswerOnItsOwnTurn&) = delete;
    EachAnswerOnItsOwnTurn& operator=(const EachAnswerOnItsOwnTurn&) = delete;
    ~EachAnswerOnItsOwnTurn() { QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, before_); }

private:
    bool before_;
};

// The window manager still applies one change when the next is asked (held still while the
// commands run, then answering them all): every mode comes out as asked, and leaving it brings back
// the normal window.
TEST_F(HostWindowTest, EveryModeComesOutAsAskedWhenTheWindowManagerIsLate) {
    if (!underWindowManager()) GTEST_SKIP() << "needs a window manager";
    auto window = create();
    ASSERT_TRUE(created);
    ASSERT_TRUE(settled(*window));
    WindowManagerSync sync;
    ASSERT_TRUE(sync.caughtUp());
    const QRect normal = window->geometry();
    const DesktopWindow client(&messenger);
    // Lives to the end of the test, so all the cases below run with uncompressed events.
    const EachAnswerOnItsOwnTurn separately;
    using Command = QFuture<void> (DesktopWindow::*)() const;
    const Command toggleFullScreen = &DesktopWindow::toggleFullScreen;
    const Command enterMini = &DesktopWindow::enterMiniWindow;
    const Command exitMini = &DesktopWindow::exitMiniWindow;
    // Runs the commands with the window manager held. They can still be awaited, as the window
    // itself answers them. The window manager has to resume before the sync, which waits for its
    // answers.
    auto late = [&](const std::vector<Command>& commands) {
        oxlen::test::WindowManagerPause pause;
        if (!pause.held()) return ::testing::AssertionFailure() << "the window manager could not be held";
        for (Command command : commands) await((client.*command)());
        pause.resume();
        if (!sync.caughtUp()) return ::testing::AssertionFailure() << "the window manager did not catch up";
        return ::testing::AssertionSuccess();
    };
    // Geometry alone wouldn't show a leftover mode, so the mode flags, window states, minimum size
    // and topmost flag must be back to normal too.
    auto isNormal = [&]() -> ::testing::AssertionResult {
        const QRect now = window->geometry();
        if (now == normal && !window->fullScreen() && !window->miniWindow() &&
            window->windowStates() == Qt::WindowNoState && window->minimumSize() == QSize(800, 600) &&
            !(window->flags() & Qt::WindowStaysOnTopHint))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(now) << " states " << int(window->windowStates());
    };
    // Checks the window's own mode as well as Qt's state and the geometry, since these could
    // disagree after late answers.
    auto isFullScreen = [&]() -> ::testing::AssertionResult {
        const QRect now = window->geometry();
        if (now == window->screen()->geometry() && window->fullScreen() && !window->miniWindow() &&
            (window->windowStates() & Qt::WindowFullScreen) && !(window->flags() & Qt::WindowStaysOnTopHint))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(now) << " states " << int(window->windowStates());
    };
    enum class Mode { windowed, fullScreen, mini };
    // One sequence of commands and the mode it must end in. Each case starts from the normal
    // window and is brought back to it, so the cases can share one window.
    struct Case {
        const char* name;
        std::vector<Command> before;  // asked and applied before the late ones
        std::vector<Command> asked;   // asked while the window manager is late
        Mode mode;
    };
    const std::vector<Case> cases{
        {"mini window asked once full screen is on", {toggleFullScreen}, {enterMini}, Mode::mini},
        {"full screen, then at once the mini window", {}, {toggleFullScreen, enterMini}, Mode::mini},
        {"mini window, then at once full screen", {}, {enterMini, toggleFullScreen}, Mode::fullScreen},
        {"mini window left and entered again", {enterMini}, {exitMini, enterMini}, Mode::mini},
        {"mini window entered and left", {}, {enterMini, exitMini}, Mode::windowed},
        {"full screen toggled twice", {}, {toggleFullScreen, toggleFullScreen}, Mode::windowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Command command : c.before) await((client.*command)());
        // The starting mode has to be fully in place, or its answers would mix with the late ones
        // under test.
        ASSERT_TRUE(sync.caughtUp());
        ASSERT_TRUE(late(c.asked));
        switch (c.mode) {
            case Mode::mini:
                EXPECT_TRUE(await(client.isMiniWindow()));
                EXPECT_FALSE(await(client.isFullScreen()));
                EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
                ASSERT_TRUE(miniPlaced(*window));
                // Leaving is asked of a late window manager too, so the way back is tested under
                // the same conditions.
                ASSERT_TRUE(late({exitMini}));
                break;
            case Mode::fullScreen:
                EXPECT_FALSE(await(client.isMiniWindow()));
                EXPECT_TRUE(await(client.isFullScreen()));
                ASSERT_TRUE(isFullScreen());
                ASSERT_TRUE(late({toggleFullScreen}));
                break;
            // The commands themselves already led back to the normal window, so there is nothing
            // to leave.
            case Mode::windowed: break;
        }
        ASSERT_TRUE(isNormal());
    }
}

TEST_F(HostWindowTest, ClosingAsksTheApplicationFirstAndReleasesWhatTheWindowHeld) {
    askBeforeExit = true;
    auto window = create();
    ASSERT_TRUE(created);
    std::optional<MethodReply> begun;
    messenger.send(MethodCall{QLatin1String(keepAwakeChannel), QStringLiteral("begin"), {}},
                   [&](const MethodReply& r) { begun = r; });
    // The reply has to arrive first: the power request must be held before the close can show that
    // it is released.
    ASSERT_TRUE(waitUntil([&] { return begun.has_value(); }));
    EXPECT_TRUE(window->keepAwakeHeld());

    // The close is turned down for now because the application's answer comes later.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(exitAnswers.size(), 1u);
    window->close();  // asked already: not asked twice
    EXPECT_EQ(exitAnswers.size(), 1u);
    // A refusal keeps the window open and the power request held. It also ends the pending
    // question, so the next close asks afresh.
    exitAnswers[0](false);
    oxlen::test::spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(powerClears, 0);

    window->close();
    ASSERT_EQ(exitAnswers.size(), 2u);
    // Consent closes the window without a further call to close().
    exitAnswers[1](true);
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(powerClears, 1);
    EXPECT_FALSE(window->keepAwakeHeld());
    // The channels are gone with the window.
    EXPECT_FALSE(await(DesktopWindow(&messenger).isFullScreen()));
    // The client's plain false would look the same for a window that isn't in full screen. The raw
    // reply tells them apart: notImplemented means no handler answered.
    std::optional<MethodReply> after;
    messenger.send(MethodCall{QLatin1String(windowChannel), QStringLiteral("isFullScreen"), {}},
                   [&](const MethodReply& r) { after = r; });
    ASSERT_TRUE(waitUntil([&] { return after.has_value(); }));
    EXPECT_EQ(after->kind, MethodReply::Kind::notImplemented);
}

TEST_F(HostWindowTest, TheTitleBarFollowsTheSystemsThemeAfterTheFirstFrame) {
    auto window = create();
    ASSERT_TRUE(created);
    EXPECT_FALSE(window->darkTitleBar());  // nothing is read before the first frame
    // The hook is set when the window starts to watch the theme, and the fake reports dark in that
    // same call, so no second wait is needed.
    ASSERT_TRUE(waitUntil([&] { return appearanceHook != nullptr; }));
    EXPECT_EQ(window->darkTitleBar(), true);
    if (underWindowManager()) {
        EXPECT_EQ(x11WindowProperty(window.get(), "_GTK_THEME_VARIANT"), "dark");
    }
    // A mini window is a new native window on X11: it gets the look again.
    if (underWindowManager()) {
        window->SetMiniWindow(true);
        // Waits because the property has to be set anew on the native window that replaced the old
        // one.
        EXPECT_TRUE(waitUntil([&] { return x11WindowProperty(window.get(), "_GTK_THEME_VARIANT") == "dark"; }));
        window->SetMiniWindow(false);
        ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    }
    (*appearanceHook)(false);
    // The callback runs on this thread, so the change is visible as soon as it returns.
    EXPECT_EQ(window->darkTitleBar(), false);
    if (underWindowManager()) {
        EXPECT_EQ(x11WindowProperty(window.get(), "_GTK_THEME_VARIANT"), "light");
    }
}

TEST_F(HostWindowTest, AnotherStartRestoresAMinimisedWindowAndActivatesIt) {
    if (!underWindowManager()) GTEST_SKIP() << "needs a window manager";
    auto window = create();
    ASSERT_TRUE(created);
    ASSERT_TRUE(settled(*window));
    window->showMinimized();
    // Both conditions are needed: while the window is still active, the activation checked below
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return (window->windowStates() & Qt::WindowMinimized) && !window->isActive(); }));
    window->activate();
    ASSERT_TRUE(waitUntil([&] { return !(window->windowStates() & Qt::WindowMinimized) && window->isActive(); }));
}

TEST_F(HostWindowTest, DesktopWindowDragOutsideTheMiniWindowSucceedsAndDoesNothing) {
    auto window = create();
    ASSERT_TRUE(created);
    if (underWindowManager()) {
        ASSERT_TRUE(settled(*window));
    } else {
        oxlen::test::spin(std::chrono::milliseconds(50));
    }
    const QRect before = window->geometry();
    const DesktopWindow client(&messenger);
    // The await returning shows that the command was answered; the geometry below shows that it
    // moved nothing.
    await(client.startWindowDrag());
    oxlen::test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(window->geometry(), before);
    EXPECT_FALSE(await(client.isMiniWindow()));
}

}  // namespace
}  // namespace oxlen::host_test
