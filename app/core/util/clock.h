#pragma once

#include <QDateTime>

#include <cstdint>

namespace oxlen {

// The wall clock, behind an interface so that tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::int64_t nowMs() const { return now().toMSecsSinceEpoch(); }
    // Microseconds since the epoch, for ids made from the time.
    virtual std::int64_t nowUs() const { return nowMs() * 1000; }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::int64_t nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::int64_t nowUs() const override;
    static const SystemClock& instance();
};

}  // namespace oxlen
