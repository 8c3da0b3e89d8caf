#pragma once

// The one shimmer of every skeleton: a position that sweeps from -1.0 to 2.0 in 1.2 s and starts
// over, driven by one paced ticker (a few steps a second, not every frame) that exists only while
// some skeleton holds the shimmer. All skeletons therefore move in step, and none shown costs no
// frames.

#include "ui/design/frame_ticker.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <chrono>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace oxlen {

class SharedShimmer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(int holders READ holders NOTIFY holdersChanged)
public:
    static constexpr std::chrono::milliseconds kCycle{1200};
    static constexpr double kRest = -1.0;

    // Null tickers: the views' paced tickers at the time each ticker is made.
    // (No default constructor: QML would make its own instead of calling create().)
    explicit SharedShimmer(FrameTickers* tickers, QObject* parent = nullptr);
    ~SharedShimmer() override;
    // The process's shimmer, made on first use with the views' frame tickers.
    static SharedShimmer& instance();
    static SharedShimmer* create(QQmlEngine*, QJSEngine*);

    // easeInOut(t) * 3 - 1 for t the share of the current cycle.
    static double positionAt(std::chrono::microseconds sinceStart);

    double position() const { return position_; }
    int holders() const { return holders_; }
    bool isTicking() const { return ticker_ && ticker_->isActive(); }

    // A skeleton takes the shimmer while it moves and gives it back when it stops or goes.
    void take();
    void giveBack();

Q_SIGNALS:
    void positionChanged();
    void holdersChanged();

private:
    void setPosition(double position);

    FrameTickers* tickers_;
    // Made when the first skeleton takes the shimmer, gone when the last gives it back.
    std::unique_ptr<FrameTicker> ticker_;
    double position_ = kRest;
    int holders_ = 0;
};

// One skeleton's hold on the shimmer: held while `active`, taken and given back at most once per
// change, given back when the hold goes.
class ShimmerHold : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit ShimmerHold(QObject* parent = nullptr);
    explicit ShimmerHold(SharedShimmer& shimmer, QObject* parent = nullptr);
    ~ShimmerHold() override;

    bool active() const { return active_; }
    void setActive(bool active);
    bool holding() const { return holding_; }

Q_SIGNALS:
    void activeChanged();

private:
    SharedShimmer& shimmer_;
    bool active_ = false;
    bool holding_ = false;
};

}  // namespace oxlen
