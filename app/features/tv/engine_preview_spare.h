#pragma once

// The next live preview's engine and video item, made while a preview plays: the item waits under
// the playing one in the preview box, one pixel large, so that its render context is made on the
// render thread before the next channel's preview asks (the engine's start and that context are
// most of a preview's wait for its first frame otherwise). A spare whose item left the window
// cannot draw: it is not given out, and goes.

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class EnginePlayer;
class OneShotTimer;
class Timers;
class VideoItem;

class EnginePreviewSpare {
public:
    // After the playing preview's open, so that its first frames come first.
    static constexpr int kPrepareDelayMs = 1000;
    using Make = std::function<std::unique_ptr<EnginePlayer>()>;
    struct Parts {
        std::unique_ptr<EnginePlayer> player;
        std::unique_ptr<VideoItem> video;
    };

    EnginePreviewSpare(Timers& timers, Make make);
    ~EnginePreviewSpare();
    EnginePreviewSpare(const EnginePreviewSpare&) = delete;
    EnginePreviewSpare& operator=(const EnginePreviewSpare&) = delete;

    // A spare is made after the delay beside `shown` (a playing preview's item), unless there is one.
    void prepareBeside(QQuickItem* shown);
    // The spare when it can still draw; none otherwise.
    std::optional<Parts> take();
    EnginePlayer* spare() const { return player_.get(); }

private:
    void makeSpare();
    void release();

    Make make_;
    std::unique_ptr<OneShotTimer> delay_;
    QPointer<QQuickItem> beside_;
    QPointer<QQuickItem> box_;
    std::unique_ptr<EnginePlayer> player_;
    std::unique_ptr<VideoItem> video_;
};

}  // namespace oxlen
