#pragma once

// The buffering pill shows only once one buffering spell has lasted 700 ms: shorter stalls never
// show it. A spell ends as soon as the engine stops buffering or another state (opening, failure,
// reconnect, retry) takes over.

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace oxlen {

class Clock;
class OneShotTimer;
class Timers;

enum class BufferingPhase { hidden, buffering };

inline constexpr std::chrono::milliseconds kBufferingShownAfter{700};

BufferingPhase bufferingPhaseFor(std::optional<std::chrono::milliseconds> elapsed);
// How long until the phase changes while the spell goes on; none once shown (or without a spell).
std::optional<std::chrono::milliseconds> nextBufferingTransition(std::optional<std::chrono::milliseconds> elapsed);

class BufferingIndicator : public QObject {
    Q_OBJECT
public:
    BufferingIndicator(const Clock& clock, Timers& timers, QObject* parent = nullptr);
    ~BufferingIndicator() override;

    BufferingPhase phase() const { return phase_; }
    bool shown() const { return phase_ == BufferingPhase::buffering; }
    // `active`: the engine buffers and no other state has its own display.
    void sync(bool active);

Q_SIGNALS:
    void changed();

private:
    const Clock& clock_;
    std::unique_ptr<OneShotTimer> timer_;
    std::optional<std::int64_t> since_;
    bool active_ = false;
    BufferingPhase phase_ = BufferingPhase::hidden;
};

}  // namespace oxlen
