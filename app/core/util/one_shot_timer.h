#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace oxlen {

// A one-shot timer on the event loop, behind an interface so that tests can fire it by hand
// instead of waiting. Arming replaces whatever was armed.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void arm(int delayMs, std::function<void()> fire) = 0;
    virtual void disarm() = 0;
    virtual bool isArmed() const = 0;
};

// The real timer: a QTimer on the thread that creates it.
class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer();
    void arm(int delayMs, std::function<void()> fire) override;
    void disarm() override;
    bool isArmed() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace oxlen
