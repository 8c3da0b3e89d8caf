#pragma once

// A value source that runs a number from `from` to `to` over `duration` and starts over while it
// runs: a spinner's turn, a progress bar's sweep. It steps on the paced frame tickers (about 30
// steps a second), not with every frame the window could draw: each step repaints the whole
// window, and on a software renderer without vsync an animation repaints as fast as the processor
// allows, taking it from the work the spinner waits on. Each step sets the value the time since the
// start gives, so late steps never slow the loop down.
//
//     PacedLoop on rotation { duration: 900; from: 0; to: 360; running: spinner.visible }

#include "ui/design/frame_ticker.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlProperty>
#include <QQmlPropertyValueSource>

#include <chrono>
#include <memory>

namespace oxlen {

class PacedLoop : public QObject, public QQmlPropertyValueSource {
    Q_OBJECT
    Q_INTERFACES(QQmlPropertyValueSource)
    QML_ELEMENT
    Q_PROPERTY(double from READ from WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(double to READ to WRITE setTo NOTIFY toChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    // Null tickers: the views' paced tickers at each start.
    explicit PacedLoop(QObject* parent = nullptr);
    explicit PacedLoop(FrameTickers* tickers, QObject* parent = nullptr);
    ~PacedLoop() override;

    // `from` plus the share of the current cycle of the way to `to`; `from` for no duration.
    static double valueAt(double from, double to, std::chrono::milliseconds duration,
                          std::chrono::microseconds sinceStart);

    void setTarget(const QQmlProperty& property) override;

    double from() const { return from_; }
    void setFrom(double from);
    double to() const { return to_; }
    void setTo(double to);
    int duration() const { return duration_; }
    void setDuration(int ms);
    bool running() const { return running_; }
    void setRunning(bool running);
    bool isTicking() const { return ticker_ && ticker_->isActive(); }

Q_SIGNALS:
    void fromChanged();
    void toChanged();
    void durationChanged();
    void runningChanged();

private:
    // Starts from `from` when it should run and has somewhere to write; stops otherwise.
    void update();
    void write(std::chrono::microseconds sinceStart);

    FrameTickers* tickers_;
    std::unique_ptr<FrameTicker> ticker_;
    QQmlProperty target_;
    double from_ = 0;
    double to_ = 0;
    int duration_ = 250;
    // As an animation used on a property, running unless told.
    bool running_ = true;
};

}  // namespace oxlen
