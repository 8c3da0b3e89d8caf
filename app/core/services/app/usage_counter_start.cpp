// The core's start after the first frame: the start-up and the process's usage counter.

#include "core/services/app/app_core.h"
#include "core/services/app/usage_counter.h"
#include "core/util/async.h"

namespace oxlen {

QFuture<void> AppCore::startAfterFirstFrame() {
    QFuture<void> initialization = initialize();
    if (usageCounter_) return initialization;
    UsageCounter::Setup setup;
    setup.serviceUrl = usageService_;
    setup.appVersion = [] { return QStringLiteral(OXLEN_VERSION); };
    setup.sources = [this] { return profiles(); };
    setup.lifecycleState = [this] { return lifecycle_->state(); };
    usageCounter_ = createUsageCounter(std::move(setup), *http_, *store_, *clock_, *timers_);
    if (!usageCounter_) return initialization;
    // The counter follows changes only once it has started observing; what it starts is not a
    // save the lifecycle waits for.
    usageObserver_ = lifecycle_->addObserver([counter = usageCounter_.get()](AppLifecycleState state) {
        counter->didChangeAppLifecycleState(state);
        return doneFuture();
    });
    usageCounter_->start(initialization);
    return initialization;
}

}  // namespace oxlen
