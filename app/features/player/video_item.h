#pragma once

// The video of one player as a Qt Quick item, drawn through the engine's render interface into the
// item's framebuffer object on the window's render thread. It only draws: the player owns the
// engine. The render state is shared between the item (until its renderer takes it) and the
// renderer, and it keeps the engine's core alive: neither side outlives what it draws with.

#include "core/services/playback/engine_player.h"
#include "core/util/timers.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickFramebufferObject>

#include <memory>

namespace oxlen {

class VideoItemChannel;
struct VideoItemRenderLink;

class VideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made for its player")
public:
    explicit VideoItem(EnginePlayer& player, QQuickItem* parent = nullptr);
    ~VideoItem() override;

    Renderer* createRenderer() const override;

    // Frames with a new picture drawn since the item was made, and of these the ones on the screen.
    int framesDrawn() const { return framesDrawn_; }
    int framesPresented() const { return framesPresented_; }
    // The render context exists on the render thread and the engine is there.
    bool rendererAttached() const;

Q_SIGNALS:
    // The render context is attached: frames can be drawn from now on.
    void surfaceReady();
    void firstFrameDrawn();
    // The first drawn frame is on the screen (its window's buffers swapped).
    void firstFramePresented();

private:
    friend class VideoItemChannel;
    friend class VideoItemRenderer;

    void releaseRenderState();
    void fitVideoSize();
    // The engine has news for the render thread (a frame, or a request of its decoder).
    void requestFrame();

    QPointer<EnginePlayer> player_;
    VideoConfiguration configuration_;
    std::shared_ptr<VideoItemChannel> channel_;
    // Handed to the renderer at its next synchronisation (the UI thread waits meanwhile).
    std::shared_ptr<EngineRenderState> pendingState_;
    // The renderer as of the last synchronisation, for frame jobs.
    std::shared_ptr<VideoItemRenderLink> renderLink_;
    bool releaseRequested_ = false;
    bool surfaceReady_ = false;
    int framesDrawn_ = 0;
    int framesPresented_ = 0;
};

inline constexpr int kVideoSurfaceWaitMs = 20000;

// Completes once the item's surface is ready; fails with EngineError "videoSurfaceTimeout"
// ("Platform readiness timeout") when it is not within `limitMs`, or "videoSurfaceGone" when the
// item goes away first.
QFuture<void> waitForVideoSurface(VideoItem& item, Timers& timers, int limitMs = kVideoSurfaceWaitMs);

// The video item of a full player, made from its video configuration.
std::unique_ptr<VideoItem> fullPlayerVideo(EnginePlayer& player, QQuickItem* parent = nullptr);

}  // namespace oxlen
