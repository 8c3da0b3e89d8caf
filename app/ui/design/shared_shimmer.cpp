/*
 * Counts holders and runs a single ticker while the count is above zero. Each tick maps the
 * elapsed time through positionAt() to a position that all holders read. ShimmerHold turns an
 * on/off flag into paired take() and giveBack() calls, so the count stays balanced even when a
 * hold is destroyed while active.
 */
#include "ui/design/shared_shimmer.h"

#include "ui/design/ui_environment.h"

#include <QEasingCurve>
#include <QJSEngine>
#include <QPointF>

namespace oxlen {

namespace {
const QEasingCurve& easeInOut() {
    // The standard ease-in-out: cubic Bézier (0.42, 0) (0.58, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        // The curve starts at (0, 0) implicitly; the third point is its end.
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}
}  // namespace

SharedShimmer::SharedShimmer(FrameTickers* tickers, QObject* parent) : QObject(parent), tickers_(tickers) {}

SharedShimmer::~SharedShimmer() = default;

SharedShimmer& SharedShimmer::instance() {
    // Never deleted, so a hold destroyed late in shutdown can still give back.
    static SharedShimmer* shimmer = new SharedShimmer(nullptr);  // for the process
    return *shimmer;
}

SharedShimmer* SharedShimmer::create(QQmlEngine*, QJSEngine*) {
    SharedShimmer* shimmer = &instance();
    // Without this the QML engine could delete an object that C++ code and other engines still
    // use.
    QJSEngine::setObjectOwnership(shimmer, QJSEngine::CppOwnership);
    return shimmer;
}

double SharedShimmer::positionAt(std::chrono::microseconds sinceStart) {
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(kCycle).count();
    const double t = double(sinceStart.count() % cycle) / double(cycle);
    // Stretches 0..1 to -1..2: at 600 ms, and again at 1800 ms, t is 0.5, the eased value about
    // 0.5 and the position about 0.5.
    return easeInOut().valueForProgress(t) * 3.0 - 1.0;
}

void SharedShimmer::take() {
    ++holders_;
    Q_EMIT holdersChanged();
    // Later holders join the sweep under way.
    if (holders_ != 1) return;
    // The position stays where the last sweep stopped, so a new one is first put back to the
    // start.
    setPosition(kRest);
    ticker_ = (tickers_ ? *tickers_ : UiEnvironment::current().pacedTickers()).make();
    ticker_->start([this](std::chrono::microseconds elapsed) { setPosition(positionAt(elapsed)); });
}

void SharedShimmer::giveBack() {
    --holders_;
    if (holders_ <= 0) {
        // Keeps a surplus call from leaving -1, from which the next take() would reach 0 and start
        // no ticker.
        holders_ = 0;
        ticker_.reset();
    }
    Q_EMIT holdersChanged();
}

void SharedShimmer::setPosition(double position) {
    if (position == position_) return;
    position_ = position;
    Q_EMIT positionChanged();
}

ShimmerHold::ShimmerHold(QObject* parent) : ShimmerHold(SharedShimmer::instance(), parent) {}

// Only a reference is kept, so the shimmer must outlive the hold.
ShimmerHold::ShimmerHold(SharedShimmer& shimmer, QObject* parent) : QObject(parent), shimmer_(shimmer) {}

ShimmerHold::~ShimmerHold() {
    if (holding_) shimmer_.giveBack();
}

void ShimmerHold::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (active && !holding_) {
        // Set before take(), which emits signals, so code they run already sees the hold as held.
        holding_ = true;
        shimmer_.take();
    } else if (!active && holding_) {
        holding_ = false;
        shimmer_.giveBack();
    }
    Q_EMIT activeChanged();
}

}  // namespace oxlen

#include "moc_shared_shimmer.cpp"
