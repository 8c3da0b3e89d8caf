/*
 * Turns the window's size into an orientation request: the shorter side is compared with one
 * limit, and the policy calls the platform only when the compact flag changes. The flag is stored
 * even while an open player holds the request back.
 */
#include "features/shell/orientation_policy.h"

#include "core/services/app/app_state.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/log.h"

#include <algorithm>

namespace oxlen {

namespace {
constexpr qreal kCompactShorterSide = 600;
}

QFuture<void> DesktopOrientations::setPreferredOrientations(const std::vector<ScreenOrientation>& orientations) {
    qCDebug(logUi) << "preferred orientations:" << (orientations.empty() ? "all" : "portrait up");
    return doneFuture();
}

DesktopOrientations& DesktopOrientations::instance() {
    static DesktopOrientations orientations;
    return orientations;
}

bool isCompactPlayerLayout(QSizeF size) {
    // The limit itself is not compact: 1280 x 599 gives true, 1280 x 600 gives false.
    return std::min(size.width(), size.height()) < kCompactShorterSide;
}

std::vector<ScreenOrientation> appOrientationsFor(QSizeF size) {
    if (isCompactPlayerLayout(size)) return {ScreenOrientation::portraitUp};
    return {};
}

QFuture<void> applyAppOrientations(QSizeF size, OrientationPlatform& platform) {
    return platform.setPreferredOrientations(appOrientationsFor(size));
}

OrientationPolicy::OrientationPolicy(const AppState& state, OrientationPlatform& platform, QObject* parent)
    : QObject(parent), state_(state), platform_(platform) {}

void OrientationPolicy::setWindowSize(QSizeF size) {
    if (size == size_) return;
    size_ = size;
    Q_EMIT windowSizeChanged();
    // A size with an empty side is stored and announced but leaves compact_ alone; otherwise 0 x 0
    // would count as compact.
    if (size.width() <= 0 || size.height() <= 0) return;
    const bool compact = isCompactPlayerLayout(size);
    // An unset flag equals neither value, so the first usable size passes. 800 x 700 asks, 800 x
    // 650 after it does not, 800 x 590 asks again.
    if (compact_ == compact) return;
    compact_ = compact;
    if (state_.openPlayerCount() > 0) return;
    // A failure of the platform changes nothing here: its result is not awaited.
    guarded([&] { applyAppOrientations(size, platform_); });
}

}  // namespace oxlen

#include "moc_orientation_policy.cpp"
