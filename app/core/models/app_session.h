#pragma once

// Which source is active and what is running. Its generation counters are how every asynchronous
// step notices that the world changed while it waited: a stamp (or, for the player, an ownership
// token) is taken before an await and tested after it; a stale result is dropped, never
// committed. UI thread only.

#include "core/models/ownership_token.h"
#include "core/models/playlist.h"
#include "core/util/async.h"

#include <functional>
#include <optional>

namespace oxlen {

// What an asynchronous step started under, tested again after each wait (AppSession::isCurrent).
// It holds only the parts that step keeps to: the profile generation (the active source was not
// replaced by another one, an edit or a reset), the busy-operation generation (no newer refresh,
// add, switch or reset began) and the source id (this source is the active one).
struct OperationStamp {
    std::optional<int> profileGeneration;
    std::optional<int> busyGeneration;
    std::optional<QString> sourceId;

    // The profile generation and the source alone: what outlives a newer refresh or add.
    OperationStamp sourcePart() const { return {profileGeneration, std::nullopt, sourceId}; }
    // The busy-operation generation alone: no newer refresh, add, switch or reset began.
    OperationStamp operationPart() const { return {std::nullopt, busyGeneration, std::nullopt}; }

    bool operator==(const OperationStamp& other) const = default;
};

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

    // Both generations, for an operation that a newer one or another source supersedes.
    OperationStamp stamp() const { return {profileGeneration_, busyOperationGeneration_, std::nullopt}; }
    // Both generations and that `sourceId` is the active source.
    OperationStamp stamp(const QString& sourceId) const {
        return {profileGeneration_, busyOperationGeneration_, sourceId};
    }
    // The busy-operation generation alone: an add, which makes a source of its own active.
    OperationStamp operationStamp() const { return {std::nullopt, busyOperationGeneration_, std::nullopt}; }
    // The profile generation and that `sourceId` is active: an edit or an account sync, which a
    // newer busy operation leaves alone.
    OperationStamp sourceStamp(const QString& sourceId) const { return {profileGeneration_, std::nullopt, sourceId}; }

    // No reset runs and every part of the stamp still holds.
    bool isCurrent(const OperationStamp& stamp) const { return resetDepth_ == 0 && matches(stamp); }
    // Every part of the stamp still holds, whether or not a reset runs.
    bool matches(const OperationStamp& stamp) const;
    // isCurrent(stamp) as a test that stores keep and ask later; the session must outlive it.
    std::function<bool()> currentTest(const OperationStamp& stamp) const {
        return [this, stamp] { return isCurrent(stamp); };
    }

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
