/*
 * Blends a Theme from its present data to a target on frame ticks, replacing any run in progress.
 */
#include "ui/design/theme_animator.h"

#include "ui/design/ui_settings.h"

#include <algorithm>

namespace oxlen {

ThemeAnimator::ThemeAnimator(Theme& theme, FrameTickers& tickers, const UiSettings& settings)
    : theme_(theme), settings_(settings), ticker_(tickers.make()), target_(theme.data()) {}

void ThemeAnimator::animateTo(const ThemeData& target) {
    // Asking again for the running target must not restart the clock.
    if (target == target_ && (isAnimating() || theme_.data() == target)) return;
    target_ = target;
    ticker_->stop();
    if (settings_.motionReduced() || theme_.data() == target) {
        theme_.setData(target);
        return;
    }
    begin_ = theme_.data();
    ticker_->start([this](std::chrono::microseconds elapsed) { onFrame(elapsed); });
}

void ThemeAnimator::onFrame(std::chrono::microseconds elapsed) {
    const double t = std::min(1.0, double(elapsed.count()) / double(std::chrono::microseconds(kDuration).count()));
    if (t >= 1.0) {
        ticker_->stop();
        // Sets the target itself, since lerp keeps the starting theme's extension flags even at t
        // = 1.
        theme_.setData(target_);
        return;
    }
    theme_.setData(begin_.lerp(target_, t));
}

}  // namespace oxlen
