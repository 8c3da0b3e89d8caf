#pragma once

// Which source is active and what is running. Its generation counters are how every asynchronous
// step notices that the world changed while it waited: a token is taken before an await and
// validated after it; a stale result is dropped, never committed. UI thread only.

#include "core/models/ownership_token.h"
#include "core/models/playlist.h"
#include "core/util/async.h"

#include <functional>
#include <optional>

namespace oxlen {

class AppSession {
public:
    const std::optional<PlaylistProfile>& profile() const { return profile_; }
    void setProfile(std::optional<PlaylistProfile> profile) { profile_ = std::move(profile); }
    // The active profile's id, "" when none is active.
    QString profileId() const { return profile_ ? profile_->id : QString(); }

    bool busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }

    int profileGeneration() const { return profileGeneration_; }
    int busyOperationGeneration() const { return busyOperationGeneration_; }
    int resetDepth() const { return resetDepth_; }

    // The active source was replaced by another one or by a reset.
    int bumpProfile() { return ++profileGeneration_; }
    // A refresh, add, switch, cancel of an add or reset starts: a running refresh is cancelled.
    int beginBusyOperation();

    // Fires the running refresh's cancel signal, if any, and forgets it.
    void cancelInFlightRefresh();
    // A new signal for the refresh that starts now (an earlier one is replaced, not fired).
    CancelToken startRefreshCancel();
    // Forgets the signal only when it is still this one.
    void releaseRefreshCancel(const CancelToken& signal);
    const std::optional<CancelToken>& refreshCancel() const { return refreshCancel_; }

    // False without running `action` while a reset is in progress.
    bool canCommit(const std::function<bool()>& action) const;
    int enterReset() { return resetDepth_++; }
    int exitReset() { return resetDepth_--; }

    OwnershipToken createOwnershipToken() const { return {profileGeneration_, profileId()}; }
    bool validateOwnershipToken(const OwnershipToken& token) const {
        return token.profileId == profileId() && token.generation == profileGeneration_;
    }

private:
    std::optional<PlaylistProfile> profile_;
    bool busy_ = false;
    int profileGeneration_ = 0;
    int busyOperationGeneration_ = 0;
    std::optional<CancelToken> refreshCancel_;
    int resetDepth_ = 0;
};

}  // namespace oxlen
