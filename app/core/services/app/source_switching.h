#pragma once

// Making another saved source the active one. The library empties at once, the watch state moves
// from the old source's slot to the new one, the new profile is stored, the new source's downloads
// are adapted to how its catalog names them, and its catalog then loads in the background. Every
// wait is followed by the switch's ownership test: a switch overtaken by a reset or a newer
// operation steps back without touching what that one did; a switch that fails while it still
// owns its work puts the previous source back. UI thread only.

#include "core/models/playlist.h"
#include "core/models/source_types.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace oxlen {

class AppCore;
struct FavoritesSnapshot;

class SourceSwitching {
public:
    // `core` must outlive this.
    explicit SourceSwitching(AppCore& core);
    SourceSwitching(const SourceSwitching&) = delete;
    SourceSwitching& operator=(const SourceSwitching&) = delete;

    // Never fails: every outcome is a result. All refusals are decided before anything waits.
    QFuture<SourceSwitchResult> switchSource(const QString& profileId);
    // The switch itself, without the refusals: switched, failed or busy. The caller counts it as
    // a source operation.
    QFuture<SourceSwitchResult> switchTo(const PlaylistProfile& target);

private:
    struct Run;

    QFuture<SourceSwitchResult> persist(std::shared_ptr<Run> run, std::optional<int> transition);
    QFuture<SourceSwitchResult> commit(std::shared_ptr<Run> run, std::optional<int> transition);
    // Still owned: the previous source's watch state, and its catalog reloaded.
    QFuture<SourceSwitchResult> rollback(std::shared_ptr<Run> run, std::optional<int> transition);
    // A newer operation owns the state: only a watch-state move made for nothing is undone.
    QFuture<SourceSwitchResult> releaseSuperseded(std::shared_ptr<Run> run, std::optional<int> transition);
    // The target's downloaded and pending items as its catalog names them; never fails.
    QFuture<void> prepareOwnerDownloads(const PlaylistProfile& target);

    AppCore& c_;
    QObject context_;
};

}  // namespace oxlen
