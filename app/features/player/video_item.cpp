#include "features/player/video_item.h"

#include "core/services/playback/engine_names.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPromise>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <QThread>

#include <atomic>

namespace oxlen {

// What the render thread tells the item: posted to the UI thread, where the item (if it is still
// there) hears of it. Shared by the item, its renderer and the engine's frame hook, and deleted
// on the UI thread once the last of them lets go.
class VideoItemChannel : public QObject {
public:
    VideoItem* item = nullptr;  // UI thread only

    static std::shared_ptr<VideoItemChannel> make() {
        return std::shared_ptr<VideoItemChannel>(new VideoItemChannel, [](VideoItemChannel* channel) {
            if (channel->thread() == QThread::currentThread()) {
                delete channel;
            } else {
                channel->deleteLater();
            }
        });
    }

    // Any thread: runs `fn` with the item on the UI thread, if the item is still there then.
    template <class F>
    void post(F&& fn) {
        QMetaObject::invokeMethod(
            this,
            [this, fn = std::forward<F>(fn)] {
                if (item) guarded([&] { fn(*item); });
            },
            Qt::QueuedConnection);
    }
};

class VideoItemRenderer;

// A renderer as the item's frame jobs reach it. `renderer` is set and cleared on the render thread,
// where the jobs run; the item reads the rest after a synchronisation (the render thread wrote them
// while the UI thread waited) and `alive` at any time.
struct VideoItemRenderLink {
    VideoItemRenderer* renderer = nullptr;
    QQuickWindow* window = nullptr;
    std::atomic<bool> alive = true;
};

// The engine's news taken on the render thread, at once and with the window's GL context current,
// instead of through a scene synchronisation (the UI thread's next update request, then a wait for
// the render thread): a decoder waiting for its frame buffers goes on sooner, and a new frame is drawn
// in a repaint of its own. A job that never runs (the window went away from the screen) or finds no
// renderer leaves the news to the next synchronisation.
class VideoItemFrameJob final : public QRunnable {
public:
    VideoItemFrameJob(std::shared_ptr<VideoItemRenderLink> link, std::shared_ptr<VideoItemChannel> channel)
        : link_(std::move(link)), channel_(std::move(channel)) {}
    VideoItemFrameJob(const VideoItemFrameJob&) = delete;
    VideoItemFrameJob& operator=(const VideoItemFrameJob&) = delete;
    ~VideoItemFrameJob() override {
        if (!taken_) channel_->post([](VideoItem& item) { item.update(); });
    }
    void run() override;

private:
    std::shared_ptr<VideoItemRenderLink> link_;
    std::shared_ptr<VideoItemChannel> channel_;
    bool taken_ = false;
};

// Lives on the render thread: made, used and destroyed there, with the window's GL context current.
class VideoItemRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit VideoItemRenderer(std::shared_ptr<VideoItemChannel> channel)
        : channel_(std::move(channel)), link_(std::make_shared<VideoItemRenderLink>()) {
        link_->renderer = this;
    }
    VideoItemRenderer(const VideoItemRenderer&) = delete;
    VideoItemRenderer& operator=(const VideoItemRenderer&) = delete;
    ~VideoItemRenderer() override {
        link_->renderer = nullptr;
        link_->alive = false;
        QObject::disconnect(swapped_);
        // The render state frees the engine's render context here, with the context current.
        state_.reset();
    }

protected:
    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        return new QOpenGLFramebufferObject(size);
    }

    // The UI thread is blocked meanwhile: the item may be read and written.
    void synchronize(QQuickFramebufferObject* base) override {
        auto* item = static_cast<VideoItem*>(base);
        if (item->releaseRequested_) {
            item->releaseRequested_ = false;
            state_.reset();
        }
        if (item->pendingState_) state_ = std::move(item->pendingState_);
        QQuickWindow* window = item->window();
        if (window != window_) {
            QObject::disconnect(swapped_);
            window_ = window;
            // Emitted on this thread after the window's buffers are swapped.
            if (window) swapped_ = QObject::connect(window, &QQuickWindow::frameSwapped, [this] { swapped(); });
        }
        link_->window = window;
        item->renderLink_ = link_;
    }

    void render() override {
        if (state_ && !state_->created()) create();
        QOpenGLFramebufferObject* target = framebufferObject();
        if (!state_ || !state_->created() || !target) {
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const bool drawn = state_->render(int(target->handle()), target->width(), target->height());
        // The engine leaves its own GL state behind; the scene graph expects its defaults.
        QQuickOpenGLUtils::resetOpenGLState();
        if (!drawn) return;
        drawnSinceSwap_ = true;
        channel_->post([](VideoItem& item) {
            if (++item.framesDrawn_ == 1) Q_EMIT item.firstFrameDrawn();
        });
    }

public:
    // A frame job's work: false when there is no render context to take news for.
    bool takeNews() {
        if (!state_ || !state_->created()) return false;
        const bool frame = state_->update();
        QQuickOpenGLUtils::resetOpenGLState();
        // A repaint of the window with this item's framebuffer drawn anew, without a synchronisation.
        if (frame) update();
        return true;
    }

private:
    void create() {
        auto procAddress = [](const char* name) -> void* {
            QOpenGLContext* gl = QOpenGLContext::currentContext();
            return gl ? reinterpret_cast<void*>(gl->getProcAddress(name)) : nullptr;
        };
        // Called on the engine's threads: the item hands the news to the render thread from the UI thread.
        auto frameReady = [channel = channel_] { channel->post([](VideoItem& item) { item.requestFrame(); }); };
        if (!state_->create(procAddress, frameReady)) return;
        channel_->post([](VideoItem& item) {
            if (item.surfaceReady_) return;
            item.surfaceReady_ = true;
            // Decoding starts only once frames have somewhere to go.
            if (item.player_) item.player_->enableVideo();
            Q_EMIT item.surfaceReady();
        });
    }

    void swapped() {
        if (!state_ || !state_->created()) return;
        state_->reportSwap();
        if (!drawnSinceSwap_) return;
        drawnSinceSwap_ = false;
        channel_->post([](VideoItem& item) {
            if (++item.framesPresented_ == 1) Q_EMIT item.firstFramePresented();
        });
    }

    std::shared_ptr<VideoItemChannel> channel_;
    std::shared_ptr<VideoItemRenderLink> link_;
    std::shared_ptr<EngineRenderState> state_;
    QQuickWindow* window_ = nullptr;
    QMetaObject::Connection swapped_;
    bool drawnSinceSwap_ = false;
};

void VideoItemFrameJob::run() {
    if (link_->renderer) taken_ = link_->renderer->takeNews();
}

VideoItem::VideoItem(EnginePlayer& player, QQuickItem* parent)
    : QQuickFramebufferObject(parent),
      player_(&player),
      configuration_(player.videoConfiguration()),
      channel_(VideoItemChannel::make()) {
    channel_->item = this;
    if (configuration_.width && configuration_.height) {
        setImplicitSize(*configuration_.width, *configuration_.height);
    }
    player.attachVideoOutput();
    connect(&player, &EnginePlayer::propertyChanged, this, [this](const QString& name) {
        if (name == engine::kVideoParams) fitVideoSize();
    });
    if (EngineRenderer* renderer = player.renderer()) {
        QPointer<VideoItem> self(this);
        pendingState_ = renderer->attach([self] {
            if (self) self->releaseRenderState();
        });
    }
}

VideoItem::~VideoItem() {
    channel_->item = nullptr;
}

QQuickFramebufferObject::Renderer* VideoItem::createRenderer() const {
    return new VideoItemRenderer(channel_);
}

bool VideoItem::rendererAttached() const {
    EngineRenderer* renderer = player_ ? player_->renderer() : nullptr;
    return surfaceReady_ && !releaseRequested_ && renderer && renderer->attached();
}

void VideoItem::requestFrame() {
    QQuickWindow* shown = window();
    // Only the renderer of this item's present window: its jobs run on that window's render thread.
    if (shown && renderLink_ && renderLink_->alive && renderLink_->window == shown) {
        shown->scheduleRenderJob(new VideoItemFrameJob(renderLink_, channel_), QQuickWindow::NoStage);
    } else {
        update();
    }
}

void VideoItem::releaseRenderState() {
    // The engine is ending: a state the renderer never took goes now (no context was made for
    // it); the renderer lets go of its own at the next synchronisation.
    pendingState_.reset();
    releaseRequested_ = true;
    update();
}

void VideoItem::fitVideoSize() {
    if (configuration_.width && configuration_.height) return;
    if (!player_) return;
    const QVariantMap& params = player_->state().videoParams;
    const int w = params.value(QStringLiteral("dw")).toInt();
    const int h = params.value(QStringLiteral("dh")).toInt();
    if (w > 0 && h > 0) setImplicitSize(int(w * configuration_.scale), int(h * configuration_.scale));
}

QFuture<void> waitForVideoSurface(VideoItem& item, Timers& timers, int limitMs) {
    if (item.rendererAttached()) return QtFuture::makeReadyFuture();
    struct Wait {
        QPromise<void> promise;
        std::unique_ptr<OneShotTimer> limit;
        QMetaObject::Connection ready;
        QMetaObject::Connection gone;
        void finish(std::exception_ptr error) {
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
    wait->ready = QObject::connect(&item, &VideoItem::surfaceReady, [wait] { wait->finish(nullptr); });
    wait->gone = QObject::connect(&item, &QObject::destroyed, [wait] {
        wait->finish(std::make_exception_ptr(EngineError(QStringLiteral("videoSurfaceGone"), 0, {})));
    });
    // The timer holds the only other reference: the wait ends with the item's signal or the limit.
    wait->limit->arm(limitMs, [weak = std::weak_ptr<Wait>(wait)] {
        if (auto w = weak.lock())
            w->finish(std::make_exception_ptr(
                EngineError(QStringLiteral("videoSurfaceTimeout"), 0, QStringLiteral("Platform readiness timeout"))));
    });
    return out;
}

std::unique_ptr<VideoItem> fullPlayerVideo(EnginePlayer& player, QQuickItem* parent) {
    return std::make_unique<VideoItem>(player, parent);
}

}  // namespace oxlen

#include "moc_video_item.cpp"
