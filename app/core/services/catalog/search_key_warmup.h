#pragma once

#include "core/models/media.h"
#include "core/util/one_shot_timer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace oxlen {

// Fills the search keys of a catalog in the background of the event loop: after a start delay,
// in slices of a time budget each, so that the first search after a catalog change does not
// stall the interface. Searching never waits for it. Event loop only.
class SearchKeyWarmup {
public:
    static constexpr int kStartDelayMs = 1500;
    static constexpr std::int64_t kSliceBudgetUs = 8000;

    // Monotonic microseconds.
    using MicrosClock = std::function<std::int64_t()>;

    struct Options {
        std::unique_ptr<OneShotTimer> timer;  // a QtOneShotTimer when empty
        MicrosClock clock;                    // a stopwatch started at first use when empty
        int startDelayMs = kStartDelayMs;
        std::int64_t sliceBudgetUs = kSliceBudgetUs;
    };

    SearchKeyWarmup();
    explicit SearchKeyWarmup(Options options);
    ~SearchKeyWarmup();
    SearchKeyWarmup(const SearchKeyWarmup&) = delete;
    SearchKeyWarmup& operator=(const SearchKeyWarmup&) = delete;

    // Replaces any running warm-up. The slices stop once `isCurrent` answers false (by default it
    // always answers true).
    void start(MediaList items, std::function<bool()> isCurrent = {});
    // The same over a shared list, which is held rather than copied.
    void startShared(std::shared_ptr<const MediaList> items, std::function<bool()> isCurrent = {});
    void cancel();
    bool isActive() const { return active_; }

private:
    void runSlice();

    std::unique_ptr<OneShotTimer> timer_;
    MicrosClock clock_;
    int startDelayMs_;
    std::int64_t sliceBudgetUs_;
    bool active_ = false;
    std::shared_ptr<const MediaList> items_;
    std::function<bool()> isCurrent_;
    std::size_t next_ = 0;
};

}  // namespace oxlen
