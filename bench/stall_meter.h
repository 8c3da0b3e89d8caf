#pragma once

// The longest gap between two turns of a 1 ms ticker while it runs: the longest the event loop
// froze.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace oxlen::bench {

class StallMeter {
public:
    StallMeter() {
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        ticker_.start();
    }
    void stop() { ticker_.stop(); }
    double longestMs() const { return double(longest_) / 1e6; }

private:
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace oxlen::bench
