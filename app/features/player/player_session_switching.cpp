// The player session's moves to another item (in place for the next episode of a series, else a
// new player in place of this one), what follows the end of an episode or of a catch-up window,
// and the catch-up actions.
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/settings_controller.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/live_reconnect.h"
#include "core/services/playback/playback_error_gate.h"
#include "core/services/playback/player_switch_gate.h"
#include "core/services/tv/tv_past_program_options.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/timers.h"
#include "features/player/player_session.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"

namespace oxlen {

namespace {

// How long the next-episode countdown runs.
constexpr int kCountdownMs = 10000;

}  // namespace

// The same as the session's own: what a request throws ends in the toast.
template <class F>
void PlayerSession::acting(F&& request) noexcept {
    // Being noexcept, this must catch everything: an exception let out here would end the process.
    // It only sees what the request throws while it runs; a failure that arrives later in a future
    // needs toastIfFailed or drop.
    try {
        std::forward<F>(request)();
    } catch (...) {
        detail::logSwallowed(std::current_exception());
        toastFailure();
    }
}

QString PlayerSession::subtitleLine() const {
    return playerSubtitleFor(services_.texts.localizations(), *route_.item, route_.catchup);
}

// ---- Switching ----

bool PlayerSession::switchesInPlace(const MediaItem& target, const std::optional<CatchupWindow>& window) const {
    return playerSwitchesInPlace(window, true, *route_.item, target);
}

// Two paths: the in-place switch keeps this session and its engine, the other builds a new route
// and hands it to departure_ as four steps. False means nothing switched: the session is disposed,
// there is no target, a departure is already running, or no replaceRoute was given. The countdown
// is cancelled before either path, so it cannot fire a second switch.
bool PlayerSession::switchTo(const MediaItemPtr& target, std::optional<CatchupWindow> catchup, bool compatibleVideo,
                             PlayerStartMode startMode) {
    if (disposed_ || !target) return false;
    cancelCountdown();
    // A window that already plays counts even when the caller asks for none. Going back to live
    // from an archive window therefore passes the current window to this decision.
    if (switchesInPlace(*target, catchup ? catchup : route_.catchup)) {
        // Tested here as well as in switchInPlace, which returns nothing and so could not report
        // the refusal.
        if (departure_.leaving()) return false;
        switchInPlace(target);
        return true;
    }
    if (!services_.replaceRoute) return false;
    PlayerRoute next;
    next.item = target;
    next.itemList = route_.itemList;
    next.startMode = startMode;
    // Only the requested window goes into the new route, never the one playing now. With no
    // request the field stays empty, which is how returnToLive gets out of the archive.
    next.catchup = std::move(catchup);
    next.compatibleVideo = compatibleVideo;
    next.carriedRate = playerCarriedRate(*route_.item, *target, rate_);
    // The live screen learns the channel shown last; a handed preview engine goes back as not playing.
    next.liveReturn = route_.liveReturn;
    PlayerDepartureSteps steps;
    // The save reads the engine now, before the stop.
    steps.save = [this] { return persistPosition(true); };
    // markReplaced comes first, so that finishHandover reports a handed engine as not playing. The
    // engine is then given to the shared gate, where the next player's first attempt waits in
    // openAfterSwitchGate before it opens its own stream.
    steps.stop = [this] {
        markReplaced();
        stopForDeparture();
        if (engine_) PlayerSwitchGate::shared().stopForSwitch(*engine_);
    };
    steps.go = [this, next = std::move(next)] { services_.replaceRoute(*this, next); };
    // Puts back what stopForDeparture cleared when the replacement fails, so this player can go
    // on.
    steps.undo = [this] { resumeAfterFailedDeparture(); };
    return departure_.replace(steps);
}

void PlayerSession::switchInPlace(const MediaItemPtr& target) {
    if (disposed_ || departure_.leaving()) return;
    const MediaItemPtr previous = route_.item;
    // Must come before the item, the tracker and the engine's state change: the position to save
    // still belongs to the old episode. The switch does not wait for the save to end.
    drop(persistPosition(true), this, logPlayback(), "saving the position");
    stopForDeparture();
    // With this false, a late end-of-file of the old episode is not taken as real in
    // onItemCompleted and cannot finish the new one.
    attemptOpened_ = false;
    if (engine_) {
        drop(attempt([&] { return engine_->pause(); }), this, logPlayback(), "pausing for the next episode");
        drop(attempt([&] { return engine_->selectAutomaticTracks(); }), this, logPlayback(), "resetting the tracks");
    }
    // A fresh tracker, so that what was noted about the old item's saves does not affect the new
    // item's.
    saveTracker_ = ResumeSaveTracker();
    sleepPaused_ = false;
    // Live plays at 1. Otherwise the carried rate is worked out from both items, and 1 is used
    // when none carries over: at 1.5, an empty result gives 1.0, not 1.5.
    rate_ = target->kind() == MediaKind::live ? 1.0 : playerCarriedRate(*previous, *target, rate_).value_or(1.0);
    route_.item = target;
    // The route's start mode was its own item's.
    route_.startMode = PlayerStartMode::preference;
    update([&] {
        loading_ = true;
        failureMessage_.reset();
        episodeEnd_ = false;
        episodeEndNext_.reset();
        completionHandled_ = false;
    });
    drop(attempt([&] { return services_.library.markPlayed(*target, ownershipToken_); }), this, logPlayback(),
         "marking the item played");
    // Last on purpose: the new attempt starts from the item, start mode, rate and flags set above.
    drop(startPlayback(), this, logPlayback(), "playing the next episode");
}

void PlayerSession::stopForDeparture() {
    errorGate_->cancel();
    reconnect_->stop();
    // Read before openCompleted_ is cleared below; the undo step needs to know whether the item
    // was open.
    wasOpenBeforeDeparture_ = openCompleted_;
    // Raising the number makes pending continuations of the old attempt stale, so they stop
    // without touching the engine.
    ++attempt_;
    progressSaves_->stop();
    openCompleted_ = false;
}

void PlayerSession::resumeAfterFailedDeparture() {
    // If the item had not finished opening before the departure, there are no periodic saves to
    // restart. attempt_ keeps its raised number, so continuations from before the stop remain
    // stale.
    if (disposed_ || !wasOpenBeforeDeparture_) return;
    openCompleted_ = true;
    progressSaves_->start();
}

QFuture<void> PlayerSession::openAfterSwitchGate(const PlayerMedia& media, bool play) {
    QFuture<void> stopped = PlayerSwitchGate::shared().wait(services_.timers, this);
    // With no engine left to wait for, the open starts at once, in the same call.
    if (stopped.isFinished()) return engine_->open(media, play);
    const int current = attempt_;
    return thenOn(stopped, this, [this, media, play, current](QFuture<void>) -> QFuture<void> {
        // During the wait the user may have left or switched again. The open is then skipped and
        // the future completes normally, so this is not treated as a failed open.
        if (stale(current) || !engine_) return doneFuture();
        return engine_->open(media, play);
    });
}

// ---- Neighbours ----

MediaItemPtr PlayerSession::nextEpisode() const {
    // An episode without a parent id has no neighbours to look up. The same tests guard
    // previousEpisode, and a download that belongs to another profile has no neighbours either.
    if (route_.item->kind() != MediaKind::episode || !route_.item->parentId()) return nullptr;
    if (services_.playback.isForeignDownloadOwner(route_.downloadOwnerProfileId)) return nullptr;
    // The cache is mutable so that this const getter can use it; the view reads it through
    // hasNextEpisode after each changed signal.
    return episodes_.next(services_.library.visibleOfKind(MediaKind::episode), route_.itemList, route_.item);
}

MediaItemPtr PlayerSession::previousEpisode() const {
    if (route_.item->kind() != MediaKind::episode || !route_.item->parentId()) return nullptr;
    if (services_.playback.isForeignDownloadOwner(route_.downloadOwnerProfileId)) return nullptr;
    return episodes_.previous(services_.library.visibleOfKind(MediaKind::episode), route_.itemList, route_.item);
}

bool PlayerSession::hasNextEpisode() const {
    return nextEpisode() != nullptr;
}

bool PlayerSession::hasPreviousEpisode() const {
    return previousEpisode() != nullptr;
}

QString PlayerSession::episodeEndNextTitle() const {
    return episodeEndNext_ ? displayName(services_.texts.localizations(), episodeEndNext_->name()) : QString();
}

QString PlayerSession::watchAgainText() const {
    return services_.texts.localizations().endCardWatchAgain();
}

QString PlayerSession::nextEpisodeText() const {
    return services_.texts.localizations().playerNextEpisode();
}

void PlayerSession::playNextChannel() {
    acting([&] {
        if (channels_.next) switchTo(channels_.next);
    });
}

void PlayerSession::playPreviousChannel() {
    acting([&] {
        if (channels_.previous) switchTo(channels_.previous);
    });
}

void PlayerSession::playNextEpisode() {
    acting([&] {
        if (MediaItemPtr next = nextEpisode()) switchTo(next);
    });
}

void PlayerSession::playPreviousEpisode() {
    acting([&] {
        if (MediaItemPtr previous = previousEpisode()) switchTo(previous);
    });
}

void PlayerSession::setPlaybackRate(double rate) {
    acting([&] {
        if (!engine_ || rate <= 0) return;
        // Stored before the engine answers, so the next switch carries the chosen rate. Zero and
        // negative rates were turned away above.
        rate_ = rate;
        // The engine's failure may come after this request has returned, out of reach of the catch
        // in acting.
        toastIfFailed(engine_->setRate(rate));
        Q_EMIT changed();
    });
}

// ---- The end of an item ----

void PlayerSession::onItemCompleted() {
    // Once an end has been handled, further completion events are ignored until a seek back, a
    // replay or a switch in place clears the flag.
    if (completionHandled_ || disposed_) return;
    // An end counts as real only when the item had opened fully and nothing is failing, loading,
    // held by the error gate or leaving. A stream that breaks during its open may also report
    // completion, and must not bring up the next episode.
    const bool real = attemptOpened_ && !failureMessage_ && !loading_ && openCompleted_ && !errorGate_->holding() &&
                      !departure_.leaving();
    if (real) progressSaves_->complete();
    if (route_.catchup) return onCatchupCompleted(real);
    onEpisodeCompleted(real);
}

void PlayerSession::onEpisodeCompleted(bool real) {
    const bool isEpisode = route_.item->kind() == MediaKind::episode;
    // The lookup is made only for the real end of an episode; in other cases next stays null and
    // hasNext is false.
    const MediaItemPtr next = isEpisode && real ? nextEpisode() : nullptr;
    // No sleep timer and no picture-in-picture on this desktop yet.
    const EpisodeEndAction action = episodeEndAction({.real = real,
                                                      .isEpisode = isEpisode,
                                                      .sleepAtEndOfEpisode = false,
                                                      .inPip = false,
                                                      .autoNextEpisode = services_.settings.autoNextEpisode(),
                                                      .hasNext = next != nullptr});
    switch (action) {
        // completionHandled_ stays false here, so a later real end of the same item is still acted
        // on.
        case EpisodeEndAction::none:
        case EpisodeEndAction::sleep: return;
        case EpisodeEndAction::countdown: {
            completionHandled_ = true;
            // The number ties this timer to this countdown. If it is armed with 4 and then
            // cancelled, the counter becomes 5 and a late callback carrying 4 does nothing.
            const quint64 generation = ++countdownGeneration_;
            countdownNext_ = next;
            countdown_->arm(kCountdownMs, [this, generation] { guarded([&] { onCountdownElapsed(generation); }); });
            Q_EMIT changed();
            return;
        }
        case EpisodeEndAction::endCard:
            completionHandled_ = true;
            update([&] {
                episodeEnd_ = true;
                episodeEndNext_ = next;
            });
            return;
    }
}

void PlayerSession::onCountdownElapsed(quint64 generation) {
    if (generation != countdownGeneration_ || !countdownNext_) return;
    // Emptied before the switch, so the cancelCountdown inside switchTo finds nothing to cancel.
    const MediaItemPtr next = std::exchange(countdownNext_, nullptr);
    if (disposed_) return;
    Q_EMIT changed();
    if (!departure_.leaving()) switchTo(next);
}

void PlayerSession::cancelCountdown() {
    if (!countdownNext_) return;
    countdownNext_.reset();
    ++countdownGeneration_;
    countdown_->disarm();
    if (!disposed_) Q_EMIT changed();
}

void PlayerSession::noteSeek(double seconds) {
    if (disposed_) return;
    cancelCountdown();
    const bool completed = engine_ && engine_->state().completed;
    const double position = engine_ ? engine_->state().position : 0.0;
    // Compared with the engine's position at this moment. At 600 s, a seek to 630 only stops the
    // countdown, while one to 300 goes on to clear the end state. After completion any target
    // does, even one at or past the current position.
    if (seconds >= position && !completed) return;
    update([&] {
        episodeEnd_ = false;
        episodeEndNext_.reset();
        completionHandled_ = false;
    });
    // The saves were completed at the end of the item; without this the replayed part would not be
    // saved periodically.
    progressSaves_->rearm();
}

void PlayerSession::replayEpisode() {
    acting([&] {
        if (!engine_ || disposed_ || departure_.leaving()) return;
        cancelCountdown();
        sleepPaused_ = false;
        update([&] {
            episodeEnd_ = false;
            episodeEndNext_.reset();
            completionHandled_ = false;
        });
        progressSaves_->rearm();
        // At the end the engine holds the file: seek back and play.
        QFuture<void> back = engine_->seek(0);
        drop(thenOn(back, this,
                    [this](QFuture<void> done) {
                        // The future is already finished, so this does not block: it rethrows a
                        // failed seek, which skips the play and ends in the log.
                        done.waitForFinished();
                        // The engine may have been released while the seek was pending.
                        return engine_ ? engine_->play() : doneFuture();
                    }),
             this, logPlayback(), "replaying the episode");
    });
}

void PlayerSession::onCatchupCompleted(bool real) {
    const CatchupEnd end = catchupOnCompleted(route_.catchup, false, real);
    if (end == CatchupEnd::ignore || disposed_ || departure_.leaving()) return;
    // Set before the switch below, so that a repeated completion event does not start a second
    // one.
    completionHandled_ = true;
    // If the archive continues after this window, its next part plays; otherwise the channel goes
    // back to live.
    if (std::optional<CatchupWindow> next = catchupContinuation(route_.catchup, services_.clock.now())) {
        playFromArchive(*next);
        return;
    }
    returnToLive();
}

// ---- Catch-up ----

QList<std::chrono::milliseconds> PlayerSession::catchupSteps() const {
    // An empty list also makes catchupAvailable false. Items other than live channels and
    // downloads of another profile get no steps.
    if (route_.item->kind() != MediaKind::live) return {};
    if (services_.playback.isForeignDownloadOwner(route_.downloadOwnerProfileId)) return {};
    return catchupRewindOptionsForDays(services_.playback.archiveDaysFor(*route_.item));
}

QList<TvTrackOption> PlayerSession::catchupSheetOptions() {
    const AppLocalizations& l10n = services_.texts.localizations();
    QList<TvTrackOption> options;
    const QList<std::chrono::milliseconds> steps = catchupSteps();
    // The rows can outlive the player, so their actions hold a guarded pointer and do nothing once
    // it is gone.
    QPointer<PlayerSession> self(this);
    if (route_.catchup)
        options.append({l10n.liveBackToLive(), {}, false, [self] {
                            if (self) self->returnToLive();
                        }});
    // Empty while live plays, and an empty optional equals no step, so no row is flagged. With a
    // window 2 hours behind, the step of 120 minutes is the flagged one.
    const std::optional<std::chrono::milliseconds> behind =
        route_.catchup ? route_.catchup->behind : std::optional<std::chrono::milliseconds>();
    for (const std::chrono::milliseconds step : steps) {
        const int minutes = int(std::chrono::duration_cast<std::chrono::minutes>(step).count());
        options.append({catchupStepLabel(l10n, step), {}, behind == step, [self, minutes] {
                            if (self) self->rewindBy(minutes);
                        }});
    }
    return options;
}

QFuture<QList<TvTrackOption>> PlayerSession::loadPastPrograms(QFuture<void> cancelled) {
    CancelToken cancel;
    // then-without-context: the continuation only cancels a token.
    cancelled.then(QtFuture::Launch::Sync, [cancel](QFuture<void>) { cancel.cancel(); });
    QFuture<QList<XtreamEpgListing>> loaded =
        attempt([&] { return services_.playback.loadCatchupPrograms(route_.item, cancel); });
    return thenOn(loaded, this, [this](QFuture<QList<XtreamEpgListing>> done) -> QList<TvTrackOption> {
        QList<XtreamEpgListing> listings;
        try {
            // Throws when the load failed or was cancelled; the sheet then gets an empty list
            // instead of an error.
            listings = done.result();
        } catch (...) {
            return {};
        }
        // Tested again because the player may have begun to leave while the listings were loading.
        if (disposed_ || departure_.leaving()) return {};
        QPointer<PlayerSession> self(this);
        return tvPastProgramOptions(services_.texts.localizations(), listings, services_.clock.now(),
                                    [self](const CatchupWindow& window) {
                                        if (self && !self->departure_.leaving()) self->playFromArchive(window);
                                    });
    });
}

QString PlayerSession::catchupSheetTitle() const {
    return services_.texts.localizations().catchupSheetTitle();
}

QString PlayerSession::pastProgrammesText() const {
    return services_.texts.localizations().livePastProgrammes();
}

void PlayerSession::rewindBy(int minutes) {
    acting([&] {
        if (minutes <= 0) return;
        // The same item is played with a window counted back from the current time, not from the
        // position on screen: pressing 30 minutes twice does not add up to 60.
        switchTo(route_.item, CatchupWindow::rewind(std::chrono::minutes(minutes), services_.clock.now()));
    });
}

void PlayerSession::returnToLive() {
    acting([&] { switchTo(route_.item); });
}

void PlayerSession::playFromArchive(const CatchupWindow& window) {
    // Not wrapped in acting, so what switchTo throws reaches the caller.
    switchTo(route_.item, window);
}

}  // namespace oxlen
