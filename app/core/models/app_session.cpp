/*
 * Counts busy operations, holds the cancel signal of the one running refresh and compares stamps
 * with the current counters, so a step that waited can tell whether its result still counts.
 */
#include "core/models/app_session.h"

namespace oxlen {

int AppSession::beginBusyOperation() {
    ++busyOperationGeneration_;
    cancelInFlightRefresh();
    return busyOperationGeneration_;
}

void AppSession::cancelInFlightRefresh() {
    if (!refreshCancel_) return;
    const CancelToken signal = *refreshCancel_;
    // Emptied before the signal fires, so a second call finds nothing left to cancel.
    refreshCancel_.reset();
    if (!signal.isCancelled()) signal.cancel();
}

CancelToken AppSession::startRefreshCancel() {
    refreshCancel_ = CancelToken();
    return *refreshCancel_;
}

void AppSession::releaseRefreshCancel(const CancelToken& signal) {
    // A replaced refresh that ends late must not drop its successor's signal.
    if (refreshCancel_ && refreshCancel_->sameAs(signal)) refreshCancel_.reset();
}

bool AppSession::matches(const OperationStamp& stamp) const {
    // Absent parts pass.
    if (stamp.profileGeneration && *stamp.profileGeneration != profileGeneration_) return false;
    if (stamp.busyGeneration && *stamp.busyGeneration != busyOperationGeneration_) return false;
    return !stamp.sourceId || *stamp.sourceId == profileId();
}

bool AppSession::canCommit(const std::function<bool()>& action) const {
    if (resetDepth_ > 0) return false;
    return action ? action() : true;
}

}  // namespace oxlen
