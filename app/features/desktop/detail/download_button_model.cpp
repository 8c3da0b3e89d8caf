/*
 * Keeps one button's state and progress current by reading the downloads afresh on each
 * notification that gets through, not by adding up changes. State notifications reach reread()
 * directly, while byte progress passes through progressTick() and its one-shot timer. reread()
 * signals only the values that differ.
 */
#include "features/desktop/detail/download_button_model.h"

#include "core/services/app/app_state.h"
#include "core/services/app/downloads_facade.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"

namespace oxlen {

DownloadButtonModel::DownloadButtonModel(const AppState& state, DownloadActionParts parts, Timers& timers,
                                         MediaItemPtr item, QObject* parent)
    : QObject(parent), parts_(parts), item_(std::move(item)), throttle_(timers.oneShot()) {
    // Without a downloadable item the state stays Hidden and nothing is connected, so reread() can
    // dereference item_ untested.
    if (!item_ || !DownloadsFacade::canDownload(*item_)) return;
    reread();
    connect(&state, &AppState::downloadsChanged, this, [this] { guarded([this] { reread(); }); });
    connect(&parts_.downloads.downloadProgressListenable(), &ChangeNotifier::changed, this,
            [this] { guarded([this] { progressTick(); }); });
}

DownloadButtonModel::~DownloadButtonModel() = default;

void DownloadButtonModel::activate() {
    guarded([this] { drop(runDownloadAction(this, parts_, item_), this, logDownloads(), "the download button"); });
}

void DownloadButtonModel::progressTick() {
    // The first change shows at once, later ones at most every interval.
    if (throttle_->isArmed()) {
        tickPending_ = true;
        return;
    }
    reread();
    // With ticks at 0, 100 and 200 ms, the first shows at once and the others only set the flag;
    // at 250 ms one reread shows the latest value. An interval without ticks leaves the timer
    // unarmed.
    throttle_->arm(kProgressIntervalMs, [this] {
        if (!std::exchange(tickPending_, false)) return;
        guarded([this] { progressTick(); });
    });
}

void DownloadButtonModel::reread() {
    const DownloadsFacade& d = parts_.downloads;
    const MediaItem& item = *item_;
    State next = State::Idle;
    // The first match wins, so a running download takes precedence over any other state reported
    // for the item.
    if (d.isDownloading(item))
        next = State::Downloading;
    else if (d.isDownloaded(item))
        next = State::Downloaded;
    else if (d.isDownloadWaitingForWifi(item))
        next = State::WaitingForWifi;
    else if (d.isDownloadQueued(item))
        next = State::Queued;
    else if (d.isDownloadPaused(item))
        next = State::Paused;
    const std::optional<double> value = next == State::Downloading ? d.downloadProgressValue(item) : std::nullopt;
    const double progress = value ? std::clamp(*value, 0.0, 1.0) : -1.0;
    if (next != state_) {
        state_ = next;
        Q_EMIT stateChanged();
    }
    if (progress != progress_) {
        progress_ = progress;
        Q_EMIT progressChanged();
    }
}

}  // namespace oxlen

#include "moc_download_button_model.cpp"
