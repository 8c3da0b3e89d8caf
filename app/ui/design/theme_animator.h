#pragma once

// Moves a theme object to a new theme over 200 ms, interpolating every frame (at once when
// animations are off).

#include "ui/design/frame_ticker.h"
#include "ui/design/theme.h"

#include <chrono>
#include <memory>

namespace oxlen {

class UiSettings;

class ThemeAnimator {
public:
    static constexpr std::chrono::milliseconds kDuration{200};

    ThemeAnimator(Theme& theme, FrameTickers& tickers, const UiSettings& settings);

    // The theme to arrive at; from the theme's current look, even in the middle of a change.
    void animateTo(const ThemeData& target);
    bool isAnimating() const { return ticker_->isActive(); }
    const ThemeData& target() const { return target_; }

private:
    void onFrame(std::chrono::microseconds elapsed);

    Theme& theme_;
    const UiSettings& settings_;
    std::unique_ptr<FrameTicker> ticker_;
    ThemeData begin_;
    ThemeData target_;
};

}  // namespace oxlen
