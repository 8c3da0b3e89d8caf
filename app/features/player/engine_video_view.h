#pragma once

// The video of one player, drawn through the engine's render interface into an OpenGL widget.
// It only draws: the player owns the engine and its render state.

#include "core/services/playback/engine_player.h"
#include "core/util/timers.h"

#include <QOpenGLWidget>
#include <QPointer>

#include <memory>

namespace oxlen {

class EngineVideoView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit EngineVideoView(EnginePlayer& player, QWidget* parent = nullptr);
    ~EngineVideoView() override;

    // Frames drawn since the view was made.
    int framesDrawn() const { return framesDrawn_; }
    bool rendererAttached() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // The render context is attached: frames can be drawn from now on.
    void surfaceReady();
    void firstFrameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    EngineRenderer* renderer() const;
    void release();

    QPointer<EnginePlayer> player_;
    VideoConfiguration configuration_;
    QMetaObject::Connection contextGone_;
    int framesDrawn_ = 0;
    bool frameDue_ = false;
};

inline constexpr int kVideoSurfaceWaitMs = 20000;

// Completes once the view's surface is ready; fails with EngineError "videoSurfaceTimeout"
// ("Platform readiness timeout") when it is not within `limitMs`, or "videoSurfaceGone" when the
// view goes away first.
QFuture<void> waitForVideoSurface(EngineVideoView& view, Timers& timers, int limitMs = kVideoSurfaceWaitMs);

// The video view of a full player, made from its video configuration.
std::unique_ptr<EngineVideoView> fullPlayerVideo(EnginePlayer& player, QWidget* parent = nullptr);

}  // namespace oxlen
