#pragma once

// A callback on every frame the screen draws, for as long as it runs: what animations that C++
// drives (the shared shimmer, the focus ring's follow, theme changes) tick on. Made by an
// injected FrameTickers, so tests step frames by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace oxlen {

class FrameTicker {
public:
    using OnFrame = std::function<void(std::chrono::microseconds sinceStart)>;
    virtual ~FrameTicker() = default;
    // Starts (again, from 0) calling `onFrame` with the time since this start, once per frame.
    virtual void start(OnFrame onFrame) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class FrameTickers {
public:
    virtual ~FrameTickers() = default;
    virtual std::unique_ptr<FrameTicker> make() = 0;
};

// The real source: Qt's animation timer, which the Qt Quick render loop drives in step with the
// frames it draws (and which runs only while a ticker does).
class AnimationFrameTickers final : public FrameTickers {
public:
    std::unique_ptr<FrameTicker> make() override;
    static AnimationFrameTickers& instance();
};

// Steps at a fixed pace on a timer of the event loop, whatever the screen could draw: for what
// loops for as long as it shows (spinners, the shimmer), which looks the same at about 30 steps a
// second, while each step repaints the whole window (on a software renderer without vsync, frame
// by frame would be as fast as the processor allows). The time given is the real time since start.
class PacedFrameTickers final : public FrameTickers {
public:
    static constexpr std::chrono::milliseconds kPace{33};
    std::unique_ptr<FrameTicker> make() override;
    static PacedFrameTickers& instance();
};

}  // namespace oxlen
