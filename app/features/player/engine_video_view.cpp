/*
 * Shows a player's video in an OpenGL widget by lending its context to the player's renderer.
 * initializeGL() attaches the renderer with a set of hooks and then enables video; a ready frame
 * schedules a repaint, paintGL() lets the renderer draw into the widget's framebuffer, and the
 * swap is reported back. release() detaches while the context still exists, whether the view or
 * the context goes first. waitForVideoSurface() lets a caller hold back until the attachment is
 * done.
 */
#include "features/player/engine_video_view.h"

#include "core/services/playback/engine_names.h"
#include "core/util/log.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPromise>

namespace oxlen {

EngineVideoView::EngineVideoView(EnginePlayer& player, QWidget* parent)
    : QOpenGLWidget(parent), player_(&player), configuration_(player.videoConfiguration()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (configuration_.width && configuration_.height) setFixedSize(*configuration_.width, *configuration_.height);
    player.attachVideoOutput();
    connect(&player, &EnginePlayer::propertyChanged, this, [this](const QString& name) {
        // New video parameters can change sizeHint(), so the layout is told to ask for it again.
        if (name == engine::kVideoParams) updateGeometry();
    });
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (auto* r = renderer(); r && r->attached()) r->reportSwap();
    });
}

EngineVideoView::~EngineVideoView() {
    release();
    // The base class destroys the context after this object is gone as an EngineVideoView.
    disconnect(contextGone_);
}

// Null once the player is destroyed, since player_ is a QPointer, so callers check the result
// before use.
EngineRenderer* EngineVideoView::renderer() const {
    return player_ ? player_->renderer() : nullptr;
}

bool EngineVideoView::rendererAttached() const {
    auto* r = renderer();
    return r && r->attached();
}

// A display size of 1920 by 1080 with a scale of 0.5 gives 960 by 540, fractions cut off. Missing
// parameters read as 0 and lead to the widget's default hint.
QSize EngineVideoView::sizeHint() const {
    if (!player_) return QOpenGLWidget::sizeHint();
    const QVariantMap& params = player_->state().videoParams;
    const int w = params.value(QStringLiteral("dw")).toInt();
    const int h = params.value(QStringLiteral("dh")).toInt();
    if (w <= 0 || h <= 0) return QOpenGLWidget::sizeHint();
    return QSize(int(w * configuration_.scale), int(h * configuration_.scale));
}

// Detaching needs this widget's context to be current. The attached() check makes repeated calls
// harmless, as when the context goes and the destructor follows.
void EngineVideoView::release() {
    auto* r = renderer();
    if (!r || !r->attached()) return;
    makeCurrent();
    r->detach();
    doneCurrent();
}

void EngineVideoView::initializeGL() {
    auto* r = renderer();
    if (!r) return;
    // Qt can call initializeGL() again with a new context, for instance after a move to another
    // window; the connection to the old one is dropped first. The direct connection makes
    // release() run inside the signal, while the context is still usable.
    disconnect(contextGone_);
    contextGone_ = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { release(); }, Qt::DirectConnection);
    // The renderer belongs to the player and keeps the hooks, so they hold a guarded pointer
    // rather than a bare this.
    QPointer<EngineVideoView> self(this);
    EngineRenderer::Hooks hooks;
    hooks.procAddress = [](const char* name) -> void* {
        auto* gl = QOpenGLContext::currentContext();
        return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
    };
    hooks.frameReady = [self] {
        if (!self) return;
        // Tells a new frame from a plain repaint such as a resize, so that framesDrawn_ counts
        // only new frames.
        self->frameDue_ = true;
        self->update();
    };
    hooks.withContext = [self](const std::function<void()>& fn) {
        if (self) self->makeCurrent();
        fn();
        if (self) self->doneCurrent();
    };
    if (!r->attach(std::move(hooks))) {
        qCWarning(logPlayback) << "the video view could not attach to the engine";
        return;
    }
    // Decoding starts only once frames have somewhere to go.
    if (player_) player_->enableVideo();
    Q_EMIT surfaceReady();
}

void EngineVideoView::paintGL() {
    auto* r = renderer();
    if (!r || !r->attached()) {
        auto* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // The renderer wants device pixels: 800 by 450 at a ratio of 1.5 is drawn as 1200 by 675.
    const qreal ratio = devicePixelRatioF();
    r->render(int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio));
    if (frameDue_) {
        frameDue_ = false;
        if (++framesDrawn_ == 1) Q_EMIT firstFrameDrawn();
    }
}

QFuture<void> waitForVideoSurface(EngineVideoView& view, Timers& timers, int limitMs) {
    if (view.rendererAttached()) return QtFuture::makeReadyFuture();
    struct Wait {
        QPromise<void> promise;
        std::unique_ptr<OneShotTimer> limit;
        QMetaObject::Connection ready;
        QMetaObject::Connection gone;
        void finish(std::exception_ptr error) {
            // Surface ready, view gone and time limit compete; the first one settles the promise
            // and later ones stop here.
            if (promise.future().isFinished()) return;
            QObject::disconnect(ready);
            QObject::disconnect(gone);
            limit->disarm();
            if (error) promise.setException(error);
            promise.finish();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->promise.start();
    wait->limit = timers.oneShot();
    QFuture<void> out = wait->promise.future();
    // The two connections own the Wait through their captured pointers; disconnecting them in
    // finish() lets it go. The timer is a member of Wait, so a strong pointer in its callback
    // would keep both alive in a cycle.
    wait->ready = QObject::connect(&view, &EngineVideoView::surfaceReady, [wait] { wait->finish(nullptr); });
    wait->gone = QObject::connect(&view, &QObject::destroyed, [wait] {
        wait->finish(std::make_exception_ptr(EngineError(QStringLiteral("videoSurfaceGone"), 0, {})));
    });
    // The timer holds the only other reference: the wait ends with the view's signal or the limit.
    wait->limit->arm(limitMs, [weak = std::weak_ptr<Wait>(wait)] {
        if (auto w = weak.lock())
            w->finish(std::make_exception_ptr(
                EngineError(QStringLiteral("videoSurfaceTimeout"), 0, QStringLiteral("Platform readiness timeout"))));
    });
    return out;
}

std::unique_ptr<EngineVideoView> fullPlayerVideo(EnginePlayer& player, QWidget* parent) {
    return std::make_unique<EngineVideoView>(player, parent);
}

}  // namespace oxlen

#include "moc_engine_video_view.cpp"
