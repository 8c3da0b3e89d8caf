#pragma once

// Repeated seek presses: the first press of a burst seeks at once, later presses within 500 ms add
// up and go out together 500 ms after the last one, and the target sent is shown instead of the
// engine's lagging position until the engine is within 2 s of it or 3 s have passed.

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class OneShotTimer;
class Timers;

// Below zero gives zero; beyond a known duration (above zero) gives the duration.
std::chrono::microseconds clampSeekTarget(std::chrono::microseconds target, std::chrono::microseconds duration);

class SeekAccumulator : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCommitWindow{500};
    static constexpr std::chrono::milliseconds kHoldTime{3000};
    static constexpr std::chrono::microseconds kNearEnough{2'000'000};

    SeekAccumulator(Timers& timers, std::function<void(std::chrono::microseconds target)> onSeek,
                    QObject* parent = nullptr);
    ~SeekAccumulator() override;

    // `duration` zero or less: unknown (the target is not capped). Returns the new target.
    std::chrono::microseconds press(int seconds, std::chrono::microseconds duration,
                                    std::chrono::microseconds position);
    // What to show instead of the engine's `position`.
    std::chrono::microseconds display(std::chrono::microseconds position);
    // A burst is open: its commit is still to come.
    bool burstInProgress() const;
    void cancel();
    void dispose();

Q_SIGNALS:
    // The displayed position may have changed.
    void changed();

private:
    void send(std::chrono::microseconds target);
    void commit();
    void dropHold();
    void notify();

    std::function<void(std::chrono::microseconds)> onSeek_;
    std::unique_ptr<OneShotTimer> commitTimer_;
    std::unique_ptr<OneShotTimer> holdTimer_;
    std::optional<std::chrono::microseconds> pending_;
    std::optional<std::chrono::microseconds> lastSent_;
    std::optional<std::chrono::microseconds> held_;
    bool disposed_ = false;
};

}  // namespace oxlen
