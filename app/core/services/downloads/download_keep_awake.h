#pragma once

// Keeps the host's power request equal to what the running downloads want: "begin" when their
// number rises from zero, "end" when it falls back. Reconciliations run one after the other and
// re-read the wanted count after each channel call; requests made while one is queued merge
// into it. A refused "begin" is not asked again until the application returns from the
// background.

#include "core/services/downloads/desktop_download_keep_alive.h"
#include "core/util/clock.h"

#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class DownloadKeepAwake {
public:
    using Count = std::function<int()>;
    using Percent = std::function<std::optional<int>()>;

    // `keepAlive` and `clock` must outlive this object.
    DownloadKeepAwake(DesktopDownloadKeepAlive& keepAlive, const Clock& clock, Count desiredCount, Percent percent);
    ~DownloadKeepAwake();

    void requestSync();
    // A progress report of a running download: at most one update a second, only while held.
    void onProgress();
    // Clears the unavailable mark and checks again.
    void onAppResumed();

    bool isActive() const { return active_; }
    bool isUnavailable() const { return unavailable_; }
    // Completes when every reconciliation asked for so far has ended.
    QFuture<void> idle() const { return chain_; }

private:
    QFuture<void> reconcile();
    QFuture<void> step();
    bool updateDue(const std::optional<int>& percent) const;

    DesktopDownloadKeepAlive& keepAlive_;
    const Clock& clock_;
    Count desiredCount_;
    Percent percent_;
    std::unique_ptr<QObject> context_;
    QFuture<void> chain_;
    bool scheduled_ = false;
    bool active_ = false;
    bool unavailable_ = false;
    int count_ = 0;
    std::optional<int> percentSent_;
    std::optional<std::int64_t> updatedAtMs_;
};

}  // namespace oxlen
