/*
 * Compares the wanted count with what the host was last told and makes one channel call at a time
 * until they agree. requestSync appends a reconciliation to chain_, and step then works through
 * begin, update and end, with active_, count_ and percentSent_ recording what was sent.
 */
#include "core/services/downloads/download_keep_awake.h"

#include "core/util/async.h"

namespace oxlen {

namespace {

constexpr std::int64_t kUpdateIntervalMs = 1000;

}  // namespace

DownloadKeepAwake::DownloadKeepAwake(DesktopDownloadKeepAlive& keepAlive, const Clock& clock, Count desiredCount,
                                     Percent percent)
    : keepAlive_(keepAlive),
      clock_(clock),
      desiredCount_(std::move(desiredCount)),
      percent_(std::move(percent)),
      context_(std::make_unique<QObject>()),
      chain_(doneFuture()) {}

DownloadKeepAwake::~DownloadKeepAwake() = default;

void DownloadKeepAwake::requestSync() {
    if (scheduled_) return;
    scheduled_ = true;
    chain_ = thenOn(chain_, context_.get(), [this](const QFuture<void>&) {
        // A failed reconciliation is dropped and never stops the next one.
        return thenOn(reconcile(), context_.get(), [](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
            }
        });
    });
}

void DownloadKeepAwake::onProgress() {
    if (!active_) return;
    if (updatedAtMs_ && clock_.nowMs() - *updatedAtMs_ < kUpdateIntervalMs) return;
    requestSync();
}

void DownloadKeepAwake::onAppResumed() {
    unavailable_ = false;
    requestSync();
}

QFuture<void> DownloadKeepAwake::reconcile() {
    // Cleared before step, so a request arriving during a channel call queues a further run
    // instead of being lost.
    scheduled_ = false;
    return step();
}

bool DownloadKeepAwake::updateDue(const std::optional<int>& percent) const {
    // If 41 was sent at 5000 ms, 42 is due from 6000 ms on; an unchanged percent is never due.
    return percent != percentSent_ && (!updatedAtMs_ || clock_.nowMs() - *updatedAtMs_ >= kUpdateIntervalMs);
}

QFuture<void> DownloadKeepAwake::step() {
    for (;;) {
        const int count = desiredCount_();
        if (count > 0 && active_) {
            const std::optional<int> percent = percent_();
            // A changed count is sent at once, without waiting for the interval. The new values
            // are recorded before the call, so an update that throws is not repeated and the next
            // pass can return.
            if (count == count_ && !updateDue(percent)) return doneFuture();
            count_ = count;
            percentSent_ = percent;
            updatedAtMs_ = clock_.nowMs();
            try {
                keepAlive_.update(percent);
            } catch (...) {
            }
            continue;
        }
        if (count > 0) {
            if (unavailable_) return doneFuture();
            return thenOn(keepAlive_.begin(), context_.get(), [this, count](QFuture<void> begun) {
                try {
                    begun.waitForFinished();
                } catch (...) {
                    unavailable_ = true;
                    return doneFuture();
                }
                active_ = true;
                count_ = count;
                percentSent_ = percent_();
                updatedAtMs_ = clock_.nowMs();
                return step();
            });
        }
        if (!active_) return doneFuture();
        // Cleared before the call, so the step that follows sees nothing held, and a count that
        // rose meanwhile leads to a new begin.
        active_ = false;
        // A failed "end" is not retried: the request counts as released.
        return thenOn(keepAlive_.end(), context_.get(), [this](const QFuture<void>&) { return step(); });
    }
}

}  // namespace oxlen
