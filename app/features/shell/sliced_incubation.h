#pragma once

// An engine's incubation in slices of the event loop: while objects incubate, each turn makes
// objects for about `slice` (an object is never cut: one may take longer), then the loop goes on
// (frames are asked for and synchronised, input is handled) and a later turn makes more. The turns
// come from a 1 ms timer: one of 0 ms would run again before the loop's other timers.

#include <QBasicTimer>
#include <QObject>
#include <QQmlIncubationController>

#include <chrono>

namespace oxlen {

class SlicedIncubation : public QObject, public QQmlIncubationController {
public:
    static constexpr std::chrono::milliseconds kSlice{10};

    explicit SlicedIncubation(std::chrono::milliseconds slice = kSlice, QObject* parent = nullptr);

protected:
    void incubatingObjectCountChanged(int count) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::chrono::milliseconds slice_;
    QBasicTimer turn_;
};

}  // namespace oxlen
