#include "host/host_window.h"

#include "core/util/log.h"
#include "host/platform/display.h"
#include "host/platform/window_placement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

namespace oxlen::host {

namespace {
const QSize normalMinimumLogical(800, 600);
const QSize miniMinimum(256, 144);

QScreen* screenNear(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}
}  // namespace

HostWindow::HostWindow(EngineProject project, HostMessenger& messenger, Services services)
    : project_(std::move(project)),
      messenger_(messenger),
      services_(std::move(services)),
      keepAwake_(services_.powerRequest) {
    // Dark from the first frame, before the application draws anything.
    setColor(QColor::fromRgba(hostBackground));
    // The render thread takes the next frame's synchronisation only once it has swapped the one it
    // draws: the event loop asks for it after the swap (a software renderer compiling shaders may
    // draw a frame for a tenth of a second, and the start-up's work waits on the event loop).
    connect(
        this, &QQuickWindow::beforeRendering, this, [rendering = rendering_] { rendering->store(true); },
        Qt::DirectConnection);
    connect(
        this, &QQuickWindow::frameSwapped, this, [rendering = rendering_] { rendering->store(false); },
        Qt::DirectConnection);
    connect(this, &QQuickWindow::frameSwapped, this, &HostWindow::frameOut, Qt::QueuedConnection);
    connect(
        this, &QQuickWindow::sceneGraphInvalidated, this, [rendering = rendering_] { rendering->store(false); },
        Qt::DirectConnection);
}

HostWindow::~HostWindow() {
    BeforeDestroy();
    // The application's items go while the window and its scene graph still exist.
    rootItem_.reset();
}

void HostWindow::selectOpenGl() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

bool HostWindow::CreateNativeWindow(const QString& title, QPoint origin, QSize size) {
    setTitle(title);
    // The toolkit works in logical pixels and scales for the monitor itself.
    QScreen* screen = screenNear(origin);
    const std::optional<QRect> workArea = screen ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt;
    const QRect rect = initialWindowRect(workArea, origin, size, 1.0);
    normalMinimum_ =
        minimumWindowSize(normalMinimumLogical, 1.0, workArea ? std::optional<QSize>(workArea->size()) : std::nullopt);
    setMinimumSize(normalMinimum_);
    resize(rect.size());
    setPosition(rect.topLeft());
    // The window manager's frame is known only once the window is mapped; then the whole window is
    // centred and clamped again, frame included.
    if (workArea) placement_ = InitialPlacement{*workArea, origin, size};
    created_ = true;
    return AfterCreate();
}

bool HostWindow::AfterCreate() {
    if (!services_.loadApplication) return false;
    // Shown first, in its own background: the window is mapped and its renderer starts while the
    // application loads; the application's root holds its first frame itself.
    show();
    std::optional<AppEntryResult> app = services_.loadApplication(project_, &messenger_);
    if (!app || !app->rootItem) {
        hide();
        return false;
    }
    app_ = std::move(*app);
    rootItem_.reset(std::exchange(app_.rootItem, nullptr));

    messenger_.setHandler(QLatin1String(windowChannel), windowChannelHandler(*this));
    messenger_.setHandler(QLatin1String(keepAwakeChannel), keepAwake_.handler());

    rootItem_->setParentItem(contentItem());
    connect(contentItem(), &QQuickItem::widthChanged, this, &HostWindow::fitRootItem);
    connect(contentItem(), &QQuickItem::heightChanged, this, &HostWindow::fitRootItem);
    fitRootItem();
    rootItem_->setFocus(true);
    // Emitted on the render thread: the rest runs on the event loop.
    connect(this, &QQuickWindow::frameSwapped, this, &HostWindow::firstFrameSwapped, Qt::QueuedConnection);
    return true;
}

void HostWindow::fitRootItem() {
    if (rootItem_) rootItem_->setSize(contentItem()->size());
}

void HostWindow::frameOut() {
    if (!syncDeferred_) return;
    syncDeferred_ = false;
    QEvent request(QEvent::UpdateRequest);
    event(&request);
}

void HostWindow::syncWhenRendered() {
    if (syncDeferred_) return;
    syncDeferred_ = true;
    deferredClock_.start();
    // A frame whose swap is never told (the window went away meanwhile) holds the next one a while
    // at most: then it is synchronised as Qt would, waiting for the render thread.
    QTimer::singleShot(100, this, [this] {
        if (!syncDeferred_ || deferredClock_.elapsed() < 100) return;
        syncDeferred_ = false;
        QEvent request(QEvent::UpdateRequest);
        QQuickWindow::event(&request);
    });
}

void HostWindow::firstFrameSwapped() {
    if (painted_) return;
    // The window's first frame is on the screen: the bus is reached after it, never before.
    painted_ = true;
    disconnect(this, &QQuickWindow::frameSwapped, this, &HostWindow::firstFrameSwapped);
    watchAppearance();
}

void HostWindow::BeforeDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    messenger_.removeHandler(QLatin1String(windowChannel));
    messenger_.removeHandler(QLatin1String(keepAwakeChannel));
    keepAwake_.release();
    appearance_.reset();
}

void HostWindow::watchAppearance() {
    if (!services_.appearance || appearance_) return;
    appearance_ = services_.appearance();
    if (!appearance_) return;
    QPointer<HostWindow> self(this);
    appearance_->watch([self](bool dark) {
        if (self) self->ApplyTitleBarTheme(dark);
    });
}

void HostWindow::ApplyTitleBarTheme(bool dark) {
    darkTitleBar_ = dark;
    if (!handle()) return;
    setX11ThemeVariant(this, dark);
    themedWindow_ = winId();
}

bool HostWindow::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::UpdateRequest) {
        if (rendering_->load()) {
            syncWhenRendered();
            return true;
        }
        syncDeferred_ = false;
    }
    const bool handled = QQuickWindow::event(event);
    if ((type == QEvent::Move || type == QEvent::Resize) && !miniWindow_ && !adjusting_ &&
        !(windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        lastNormalGeometry_ = geometry();
    }
    if ((type == QEvent::Move || type == QEvent::Resize) && !fullScreen_ &&
        !(windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        if (const QSize frame = frameSize(); !frame.isNull()) decoratedFrame_ = frame;
    }
    if (restoring_ && !miniWindow_ && !fullScreen_ &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowStateChange)) {
        if (restoreClock_.elapsed() > 1000 || geometry() == *restoring_) {
            restoring_.reset();
        } else if (!(windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
            setGeometry(*restoring_);
        }
    }
    if (placement_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose)) {
        placeWithFrame();
    }
    // A new native window (after a change of flags, on some platforms) gets the look again.
    if (type == QEvent::Expose && darkTitleBar_ && handle() && winId() != themedWindow_) {
        ApplyTitleBarTheme(*darkTitleBar_);
    }
    return handled;
}

void HostWindow::placeWithFrame() {
    if (!placement_ || !isVisible() || fullScreen_ || miniWindow_ || (windowStates() & Qt::WindowMaximized)) return;
    // The window manager may tell the frame after its first move, or move the window once more:
    // looked at again shortly, for a bounded time (a busy desktop may take seconds to frame it).
    if (!placementClock_.isValid()) placementClock_.start();
    if (placementClock_.elapsed() > 10000) {
        placement_.reset();
        return;
    }
    const QRect client = geometry();
    const QRect outer = frameGeometry();
    if (outer != client) {
        const int left = client.left() - outer.left();
        const int top = client.top() - outer.top();
        const QSize frame = outer.size() - client.size();
        const QRect placed = initialWindowRect(placement_->workArea, placement_->origin, placement_->size + frame, 1.0);
        const QRect wanted(placed.left() + left, placed.top() + top, placed.width() - frame.width(),
                           placed.height() - frame.height());
        if (wanted == client) {
            placement_.reset();
            return;
        }
        setGeometry(wanted);
    }
    if (placementRecheck_) return;
    placementRecheck_ = true;
    QTimer::singleShot(50, this, [this] {
        placementRecheck_ = false;
        placeWithFrame();
    });
}

void HostWindow::activate() {
    if (windowStates() & Qt::WindowMinimized) setWindowStates(windowStates() & ~Qt::WindowMinimized);
    show();
    raise();
    requestActivate();
}

void HostWindow::closeEvent(QCloseEvent* event) {
    if (exitAllowed_ || !app_.requestExit) {
        event->accept();
        BeforeDestroy();
        if (quitOnClose_) QCoreApplication::quit();
        return;
    }
    // The application decides first (it saves what it must, then lets the exit go on).
    event->ignore();
    if (exitAsked_) return;
    exitAsked_ = true;
    QPointer<HostWindow> self(this);
    try {
        app_.requestExit([self](bool allowed) {
            QTimer::singleShot(0, self, [self, allowed] {
                if (!self) return;
                self->exitAsked_ = false;
                if (!allowed) return;
                self->exitAllowed_ = true;
                self->close();
            });
        });
    } catch (...) {
        exitAsked_ = false;
        exitAllowed_ = true;
        close();
    }
}

QSize HostWindow::frameSize() const {
    const QSize frame = frameGeometry().size() - geometry().size();
    return frame.isValid() ? frame : QSize(0, 0);
}

HostWindow::Placement HostWindow::currentPlacement() const {
    const bool normal = !(windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    return Placement{normal ? geometry() : lastNormalGeometry_, windowStates() & ~Qt::WindowActive};
}

void HostWindow::restorePlacement(const Placement& placement) {
    if (placement.state & Qt::WindowMaximized) {
        setWindowStates(Qt::WindowMaximized);
        return;
    }
    setWindowStates(Qt::WindowNoState);
    if (!placement.geometry.isValid()) return;
    setGeometry(placement.geometry);
    awaitAnswer(placement.geometry.size());
    // The window manager may put back a geometry of its own as the state change lands after this:
    // the restored one is applied again then, for a short time.
    restoring_ = placement.geometry;
    restoreClock_.start();
}

void HostWindow::SetFullScreen(bool flag) {
    if (!created_ || destroyed_ || flag == fullScreen_) return;
    // A change of mode ends the first placement: what it returns to is the window as it is now.
    placement_.reset();
    if (flag) {
        if (!screen()) return;
        restoring_.reset();
        fullScreenRestore_ = currentPlacement();
        fullScreen_ = true;
        setMinimumSize(QSize(0, 0));
        awaitAnswer(screen()->geometry().size());
        showFullScreen();
    } else {
        fullScreen_ = false;
        setMinimumSize(normalMinimum_);
        restorePlacement(fullScreenRestore_);
        show();
    }
}

void HostWindow::SetMiniWindow(bool flag) {
    if (!created_ || destroyed_ || flag == miniWindow_) return;
    placement_.reset();
    if (!flag) {
        miniWindow_ = false;
        adjusting_ = true;
        setFlags(miniRestoreFlags_);
        setMinimumSize(normalMinimum_);
        restorePlacement(miniRestore_);
        show();
        adjusting_ = false;
        return;
    }
    // What "exit" returns to is the normal window, also when entering from full screen.
    const Placement before = fullScreen_ ? fullScreenRestore_ : currentPlacement();
    if (fullScreen_) SetFullScreen(false);
    // The mini window's own geometry follows: nothing of the normal one is put back.
    restoring_.reset();
    QScreen* current = screen();
    if (!current) return;
    const QRect workArea = current->availableGeometry();
    miniRestore_ = before;
    // A full-screen window has no frame: the mini window gets the one the window had last.
    QSize frame = frameSize();
    if (frame.isNull()) frame = decoratedFrame_;
    adjusting_ = true;
    if (windowStates() & Qt::WindowMaximized) setWindowStates(Qt::WindowNoState);
    miniRestoreFlags_ = flags();
    miniWindow_ = true;
    setFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
             Qt::WindowCloseButtonHint);
    setMinimumSize(miniMinimum);
    const QRect outer = miniWindowRect(workArea, frame, 1.0);
    resize(outer.size() - frame);
    setFramePosition(outer.topLeft());
    awaitAnswer(outer.size() - frame);
    show();
    lastMiniGeometry_ = geometry();
    adjusting_ = false;
}

void HostWindow::startWindowDrag() {
    QTimer::singleShot(0, this, [this] {
        if (miniWindow_) startSystemMove();
    });
}

void HostWindow::awaitAnswer(QSize size) {
    awaited_.push_back(size);
    awaitedClock_.start();
}

bool HostWindow::answerDue(QSize size) {
    if (awaited_.isEmpty()) return false;
    // A window manager that never grants a size does not hold the window's own sizing forever.
    if (awaitedClock_.elapsed() > 10000) {
        awaited_.clear();
        return false;
    }
    const qsizetype at = awaited_.indexOf(size);
    if (at >= 0) awaited_.remove(0, at + 1);
    return true;
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QQuickWindow::resizeEvent(event);
    // The window manager answers requests in order and may still be answering earlier ones (leaving
    // full screen, an earlier mode) after the mini window was asked: until the last asked size is
    // in, a resize is one of those answers, not the user's.
    const bool answer = answerDue(event->size());
    if (!miniWindow_ || adjusting_) return;
    if (answer) {
        lastMiniGeometry_ = geometry();
        return;
    }
    // The window manager resized the mini window: keep its client area at 16:9, the dragged edge
    // deciding which side follows.
    const QRect after = geometry();
    const std::optional<SizingEdge> edge = sizingEdgeOf(lastMiniGeometry_, after);
    if (edge) {
        QRect kept = keepMiniAspect(*edge, after, QSize(0, 0));
        if (kept.width() < miniMinimum.width() || kept.height() < miniMinimum.height()) {
            kept.setSize(miniMinimum);
        }
        if (kept != after) {
            adjusting_ = true;
            setGeometry(kept);
            adjusting_ = false;
        }
    }
    lastMiniGeometry_ = geometry();
}

}  // namespace oxlen::host

#include "moc_host_window.cpp"
