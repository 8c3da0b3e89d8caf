/*
 * Turns keys, pointer activity and the sleep timer's end into actions on the session, its engine
 * and the window, and supplies the texts and times the controls show. Keys arrive through an event
 * filter and are tried as desktop commands, then as remote commands. Seek presses go to an
 * accumulator, which later hands one target to commitSeek(). The visibility and buffering helpers
 * report through changed(), the accumulator through positionChanged(). Engine and window calls are
 * asynchronous, and their continuations use this object as context.
 */
#include "features/player/player_input.h"

#include "core/services/app/library_facade.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"
#include "features/lists/list_flows.h"
#include "features/player/player_session.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QKeyEvent>

#include <cmath>

namespace oxlen {

namespace {

using std::chrono::microseconds;

// Rounds to the nearest microsecond instead of truncating: 1.9999999 s becomes 2000000, not
// 1999999.
microseconds toMicroseconds(double seconds) {
    return microseconds(static_cast<qint64>(std::llround(seconds * 1e6)));
}

QVariantMap row(const QString& key, const QString& description) {
    return {{QStringLiteral("key"), key}, {QStringLiteral("description"), description}};
}

}  // namespace

PlayerInput::PlayerInput(PlayerSession& session, Services services, QObject* parent)
    : QObject(parent), session_(session), services_(services), seekFeedbackTimer_(services.timers.oneShot()) {
    // The accumulator decides when a burst of presses is over and then calls back once with the
    // target, so the engine is not asked to seek for every press.
    seeks_ = std::make_unique<SeekAccumulator>(services_.timers,
                                               [this](microseconds target) { guarded([&] { commitSeek(target); }); });
    controls_ = std::make_unique<PlayerControlsVisibility>(services_.timers, [this] { return playing(); });
    buffering_ = std::make_unique<BufferingIndicator>(services_.clock, services_.timers);
    DesktopPlayerSession::Callbacks callbacks;
    callbacks.applyVolume = [this](double percent) { applyVolume(percent); };
    // Full volume stands in while there is no engine to read from.
    callbacks.readVolume = [this] { return session_.engine() ? session_.engine()->state().volume : 100.0; };
    // A player opened as the live screen's full-screen view would close here; no such view yet.
    callbacks.onFullScreenExited = [] {};
    desktop_ = std::make_unique<DesktopPlayerSession>(services_.messenger, std::move(callbacks));
    exitSave_ = std::make_unique<PlayerExitSave>(services_.timers, [this] { return session_.persistPosition(true); });

    connect(seeks_.get(), &SeekAccumulator::changed, this, &PlayerInput::positionChanged);
    connect(controls_.get(), &PlayerControlsVisibility::changed, this, &PlayerInput::changed);
    connect(buffering_.get(), &BufferingIndicator::changed, this, &PlayerInput::changed);
    connect(&session_, &PlayerSession::changed, this, [this] { guarded([&] { syncBuffering(); }); });
    // The engine is connected only here, so it has to exist when this object is made for its
    // property changes to be seen.
    if (EnginePlayer* engine = session_.engine()) {
        connect(engine, &EnginePlayer::propertyChanged, this, [this](const QString& name) {
            guarded([&] {
                // Position and duration have their own signal, so playback progress does not
                // refresh everything bound to changed().
                if (name == engine::kTimePos || name == engine::kDuration) {
                    Q_EMIT positionChanged();
                } else if (name == engine::kPause) {
                    // Paused, the controls stay; playing again, their count starts over.
                    if (controls_->visible()) controls_->scheduleHide();
                    Q_EMIT changed();
                } else if (name == engine::kPausedForCache || name == engine::kCoreIdle) {
                    syncBuffering();
                }
            });
        });
    }
    // The controls start out visible with no timer armed, so the first count has to be started
    // here.
    controls_->scheduleHide();
    if (session_.route().startFullScreen) {
        // Waits for a later turn of the event loop, by which time construction has finished.
        thenOn(yieldToLoop(this), this, [this](QFuture<void>) {
            drop(desktop_->enterFullScreen(), this, logPlayback(), "entering full screen");
        });
    }
}

PlayerInput::~PlayerInput() {
    // The timer's callback captures this, so it must not fire once destruction has begun.
    seekFeedbackTimer_->disarm();
    seeks_->dispose();
    desktop_->dispose();
    if (keyTarget_) keyTarget_->removeEventFilter(this);
}

bool PlayerInput::sleepPaused() const {
    return session_.sleepPaused();
}

// Tells whether playback is meant to run: an engine waiting for its cache still counts as playing,
// while a paused, completed or absent one does not.
bool PlayerInput::playing() const {
    const EnginePlayer* engine = session_.engine();
    return engine && !engine->state().paused && !engine->state().completed;
}

QString PlayerInput::seekFeedbackText() const {
    // The sign is added by hand and the number made absolute, so −10 shows a true minus sign
    // (U+2212) instead of the hyphen QString::number() would give.
    const QString sign = seekFeedbackSeconds_ < 0 ? QStringLiteral("\u2212") : QStringLiteral("+");
    return services_.texts.localizations().playerSeekOffset(sign + QString::number(std::abs(seekFeedbackSeconds_)));
}

// Without an item nothing can be sought; otherwise every kind except live can be.
bool PlayerInput::seekable() const {
    return session_.item() && session_.item()->kind() != MediaKind::live;
}

// Zero means that the length is not known, or that there is no engine. timelineShown() relies on
// this to hide the timeline, and pressSeek() passes it on to the accumulator.
microseconds PlayerInput::timelineDuration() const {
    const EnginePlayer* engine = session_.engine();
    return engine && engine->state().duration > 0 ? toMicroseconds(engine->state().duration) : microseconds::zero();
}

bool PlayerInput::timelineShown() const {
    return seekable() && timelineDuration() > microseconds::zero();
}

microseconds PlayerInput::shownPosition() const {
    const EnginePlayer* engine = session_.engine();
    const microseconds position = engine ? toMicroseconds(engine->state().position) : microseconds::zero();
    return seeks_->display(position);
}

QString PlayerInput::timeText() const {
    if (!timelineShown()) return {};
    // Both casts drop the fraction, so 59.9 s is shown as 59 s until the full minute is reached.
    const qint64 position = std::chrono::duration_cast<std::chrono::seconds>(shownPosition()).count();
    const qint64 duration = std::chrono::duration_cast<std::chrono::seconds>(timelineDuration()).count();
    return formatDurationShort(position) + QStringLiteral(" / ") + formatDurationShort(duration);
}

QVariantList PlayerInput::shortcutRows() const {
    const AppLocalizations& l10n = services_.texts.localizations();
    const bool live = session_.item() && session_.item()->kind() == MediaKind::live;
    QVariantList rows{row(l10n.playerShortcutKeySpace(), l10n.playerShortcutPlayPause()),
                      row(QStringLiteral("← →"), l10n.playerShortcutSeek()),
                      row(QStringLiteral("↑ ↓"), l10n.playerShortcutVolume()),
                      row(QStringLiteral("M"), l10n.actionMute())};
    // The channel keys are listed only for a live item and R only with catch-up available, so the
    // list has four to six rows besides Esc.
    if (live) rows.append(row(QStringLiteral("PgUp PgDn"), l10n.playerShortcutChannel()));
    rows.append(row(QStringLiteral("F"), l10n.actionFullScreen()));
    if (session_.catchupAvailable()) rows.append(row(QStringLiteral("R"), l10n.catchupSheetTitle()));
    rows.append(row(QStringLiteral("Esc"), l10n.playerExit()));
    return rows;
}

QString PlayerInput::playText() const {
    return services_.texts.localizations().actionPlay();
}
QString PlayerInput::pauseText() const {
    return services_.texts.localizations().actionPause();
}
QString PlayerInput::backText() const {
    return services_.texts.localizations().actionBack();
}
QString PlayerInput::bufferingText() const {
    return services_.texts.localizations().playerBuffering();
}
QString PlayerInput::shortcutsTitle() const {
    return services_.texts.localizations().playerShortcutsTitle();
}
QString PlayerInput::backToFullWindowText() const {
    return services_.texts.localizations().playerBackToFullWindow();
}
QString PlayerInput::exitPlayerText() const {
    return services_.texts.localizations().playerExit();
}

// ---- Keys ----

void PlayerInput::attachKeys(QObject* target) {
    guarded([&] {
        // The filter leaves the old target first, so keys sent there no longer act on this player.
        // A null target only detaches.
        if (keyTarget_) keyTarget_->removeEventFilter(this);
        keyTarget_ = target;
        if (target) target->installEventFilter(this);
    });
}

bool PlayerInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // Stays false unless handleKey() says it used the key, and the event then goes on to its
    // target.
    bool handled = false;
    guarded([&] { handled = handleKey(*static_cast<QKeyEvent*>(event), watched == keyTarget_); });
    return handled;
}

bool PlayerInput::handleKey(const QKeyEvent& event, bool focusOnPlayer) {
    // A replaced player stays attached until it goes; the keys are its successor's.
    if (controls_->locked() || session_.leaving()) return false;
    // Desktop shortcuts come first and work whether or not the controls are shown; the remote
    // commands below depend on what is on screen.
    if (const auto command = desktopKeyCommandFor(event)) {
        runDesktopCommand(*command);
        return true;
    }
    // Something on screen, be it the controls, a card or a retry, may want the keys itself, so the
    // remote mapping is told about it.
    const bool busy = controls_->visible() || session_.cardShown() || session_.retrying();
    const bool live = session_.item() && session_.item()->kind() == MediaKind::live;
    if (const auto command = playerRemoteCommandFor(event, busy, live, seekable(), true)) {
        runRemoteCommand(*command);
        return true;
    }
    // Past this point only presses matter. A release must neither restart the hide count nor move
    // the focus a second time.
    if (!busy || event.type() == QEvent::KeyRelease) return false;
    if (controls_->visible()) controls_->scheduleHide();
    // A navigation key that reaches the player's own target is used to bring the focus into the
    // controls, where further presses can move it.
    if (focusOnPlayer && isRemoteNavigationKey(event)) {
        Q_EMIT focusControlsRequested();
        return true;
    }
    return false;
}

void PlayerInput::runDesktopCommand(DesktopKeyCommand command) {
    const bool mini = desktop_->miniWindow();
    // The mini window has neither the shortcuts list nor the catch-up sheet. The key still counts
    // as handled, because handleKey() returns true after this call.
    if (mini && (command == DesktopKeyCommand::toggleShortcuts || command == DesktopKeyCommand::catchup)) return;
    switch (command) {
        case DesktopKeyCommand::volumeUp: desktop_->changeVolumeBy(kVolumeStep); break;
        case DesktopKeyCommand::volumeDown: desktop_->changeVolumeBy(-kVolumeStep); break;
        case DesktopKeyCommand::toggleMute: desktop_->toggleMute(); break;
        case DesktopKeyCommand::toggleFullScreen:
            drop(desktop_->toggleFullScreen(), this, logPlayback(), "toggling full screen");
            break;
        case DesktopKeyCommand::escape: desktopEscape(); break;
        case DesktopKeyCommand::toggleShortcuts: desktop_->toggleShortcuts(); break;
        case DesktopKeyCommand::catchup: Q_EMIT catchupRequested(); break;
    }
    // A desktop command prolongs controls that are visible but does not bring up hidden ones.
    if (controls_->visible()) controls_->scheduleHide();
}

void PlayerInput::runRemoteCommand(PlayerRemoteCommand command) {
    switch (command) {
        case PlayerRemoteCommand::revealControls: controls_->reveal(); break;
        case PlayerRemoteCommand::togglePlayback: togglePlayback(); break;
        // Play and pause act only when the state differs, since togglePlayback() merely flips it:
        // a play key during playback must not pause.
        case PlayerRemoteCommand::play:
            if (!playing()) togglePlayback();
            break;
        case PlayerRemoteCommand::pause:
            if (playing()) togglePlayback();
            break;
        case PlayerRemoteCommand::seekBack: seekBy(-kSeekStepSeconds); break;
        case PlayerRemoteCommand::seekForward: seekBy(kSeekStepSeconds); break;
        // Without a channel to go to, the controls show.
        case PlayerRemoteCommand::previousChannel:
            if (session_.hasPreviousChannel())
                session_.playPreviousChannel();
            else
                controls_->reveal();
            break;
        case PlayerRemoteCommand::nextChannel:
            if (session_.hasNextChannel())
                session_.playNextChannel();
            else
                controls_->reveal();
            break;
    }
}

void PlayerInput::setSheetShown(bool shown) {
    if (sheetShown_ == shown) return;
    sheetShown_ = shown;
    Q_EMIT changed();
}

// Each Escape undoes one layer: an open sheet, then the mini window, then full screen, and last
// the player itself. The steps are chained because the next one may run only once the previous has
// reported that there was nothing to leave.
void PlayerInput::desktopEscape() {
    if (sheetShown_) {
        Q_EMIT dismissSheetRequested();
        return;
    }
    thenOn(desktop_->exitMiniWindowIfActive(), this, [this](QFuture<bool> mini) {
        if (mini.result()) {
            controls_->reveal();
            return;
        }
        thenOn(desktop_->exitFullScreenIfActive(), this, [this](QFuture<bool> full) {
            if (!full.result()) session_.close();
        });
    });
}

// ---- Seeking ----

void PlayerInput::seekBy(int seconds) {
    showSeekFeedback(seconds);
    pressSeek(seconds);
}

void PlayerInput::showSeekFeedback(int seconds) {
    // Each press starts the display time again, so the feedback disappears a full period after the
    // last one.
    seekFeedbackTimer_->disarm();
    // Presses in one direction add up while the feedback is visible; a turn starts afresh. Steps
    // of 10, 10 and −10 show +10, +20 and then −10, not +10.
    const bool sameWay = (seconds < 0) == (seekFeedbackSeconds_ < 0);
    seekFeedbackSeconds_ = seekFeedbackVisible_ && sameWay ? seekFeedbackSeconds_ + seconds : seconds;
    seekFeedbackVisible_ = true;
    Q_EMIT changed();
    seekFeedbackTimer_->arm(static_cast<int>(kSeekFeedbackTime.count()), [this] {
        seekFeedbackVisible_ = false;
        Q_EMIT changed();
    });
}

void PlayerInput::pressSeek(int seconds) {
    // The attempt is remembered at the first press of a burst only. commitSeek() compares it with
    // the current one, so a target worked out for one attempt is not applied to another.
    if (!seeks_->burstInProgress()) seekAttempt_ = session_.currentAttempt();
    const EnginePlayer* engine = session_.engine();
    const microseconds position = engine ? toMicroseconds(engine->state().position) : microseconds::zero();
    const microseconds target = seeks_->press(seconds, timelineDuration(), position);
    // The session learns the target at every press, before the engine is asked to move; it takes
    // seconds, so 90500000 µs is passed as 90.5.
    session_.noteSeek(static_cast<double>(target.count()) / 1e6);
    controls_->scheduleHide();
}

void PlayerInput::commitSeek(microseconds target) {
    // The commit comes some time after the presses, so everything they relied on is tested again:
    // the player may be leaving, or a new attempt may have begun.
    if (session_.leaving() || !seekAttempt_ || *seekAttempt_ != session_.currentAttempt()) return;
    EnginePlayer* engine = session_.engine();
    if (!engine) return;
    const double seconds = static_cast<double>(target.count()) / 1e6;
    session_.noteSeek(seconds);
    thenOn(engine->seek(seconds), this, [this](QFuture<void> done) {
        // The future has already finished here; the wait is used to rethrow a stored failure so it
        // can be caught.
        try {
            done.waitForFinished();
        } catch (...) {
            // A failed seek leaves the player as it was.
            return;
        }
        controls_->scheduleHide();
    });
}

// ---- Playback, controls, window ----

void PlayerInput::togglePlayback() {
    guarded([&] {
        if (session_.loading()) return;
        // The sleep pause is cleared only when this press resumes playback. It has to be decided
        // before the toggle below, which may change what playing() returns.
        if (!playing()) session_.setSleepPaused(false);
        session_.togglePlayback();
        controls_->scheduleHide();
    });
}

void PlayerInput::toggleControls() {
    guarded([&] { controls_->toggle(); });
}

void PlayerInput::pointerActivity() {
    guarded([&] {
        if (controls_->locked()) return;
        // reveal() does nothing for visible controls, so their count is restarted explicitly. The
        // window's full-screen state is read again only when hidden controls come back, not on
        // every pointer move.
        if (controls_->visible()) {
            controls_->scheduleHide();
            return;
        }
        controls_->reveal();
        drop(desktop_->refreshFullScreen(), this, logPlayback(), "reading the window's full screen");
    });
}

void PlayerInput::closePlayer() {
    guarded([&] { session_.close(); });
}

void PlayerInput::exitMiniWindow() {
    // The controls come back once the window has left its mini form, not while it is still
    // changing.
    guarded([&] { thenOn(desktop_->exitMiniWindow(), this, [this](QFuture<void>) { controls_->reveal(); }); });
}

void PlayerInput::startWindowDrag() {
    guarded([&] { desktop_->startWindowDrag(); });
}

void PlayerInput::setMenuOpen(bool open) {
    guarded([&] { controls_->setMenuOpen(open); });
}

void PlayerInput::setControlsFocused(bool focused) {
    guarded([&] { controls_->setFocused(focused); });
}

void PlayerInput::cycleFitMode() {
    guarded([&] {
        // The order is contain, cover, fill and back to contain. The mode changes even without an
        // engine, in which case applyFitMode() has nothing to set.
        fitMode_ = fitMode_ == VideoFitMode::contain ? VideoFitMode::cover
                   : fitMode_ == VideoFitMode::cover ? VideoFitMode::fill
                                                     : VideoFitMode::contain;
        applyFitMode();
        Q_EMIT changed();
        controls_->scheduleHide();
    });
}

void PlayerInput::applyFitMode() {
    EnginePlayer* engine = session_.engine();
    if (!engine) return;
    const std::optional<EnginePropertyAccess> access = engine->engineProperties();
    if (!access) return;
    // Contain gives aspect kept and panscan 0, cover gives kept and 1, fill gives not kept and 0.
    // Both properties are written every time, so the setting of the previous mode never lingers.
    const bool keepAspect = fitMode_ != VideoFitMode::fill;
    const double panscan = fitMode_ == VideoFitMode::cover ? 1.0 : 0.0;
    drop(access->set(engine::kKeepaspect, keepAspect ? QStringLiteral("yes") : QStringLiteral("no")), this,
         logPlayback(), "setting the picture fit");
    drop(access->set(QStringLiteral("panscan"), panscan), this, logPlayback(), "setting the picture fit");
}

void PlayerInput::sleepExpired() {
    guarded([&] {
        if (session_.leaving()) return;
        // Stopped first, so that a countdown under way does not carry on after the sleep pause.
        session_.cancelCountdown();
        session_.setSleepPaused(true);
        // The save is started before the pause is requested, and neither waits for the other; a
        // failure of one leaves the other unaffected.
        drop(session_.persistPosition(true), this, logPlayback(), "saving the position");
        if (EnginePlayer* engine = session_.engine())
            drop(engine->pause(), this, logPlayback(), "pausing for the sleep timer");
        // show() respects the lock, so locked controls stay hidden. Otherwise they remain up after
        // the count, because hideDue() hides nothing while playback is paused.
        controls_->show();
        Q_EMIT changed();
        if (services_.toasts)
            services_.toasts->present(services_.texts.localizations().sleepTimerPaused(), Toast::Type::Info);
    });
}

void PlayerInput::toggleWatchlist() {
    guarded([&] { drop(toggleWatchlistNow(), this, logPlayback(), "toggling My list"); });
}

QFuture<void> PlayerInput::toggleWatchlistNow() {
    if (!services_.library || !session_.item()) return doneFuture();
    // When the list picker opens, the choice is made there, and toggling here as well would change
    // the list twice.
    if (services_.lists && services_.lists->openListPickerIfNeeded(session_.item())) return doneFuture();
    // The route's item: an episode's entry is its series, which an in-place switch never changes.
    QFuture<WatchlistToggle> toggled = attempt([&] { return services_.library->toggleWatchlist(*session_.item()); });
    return thenOn(toggled, this, [this](QFuture<WatchlistToggle> done) {
        const AppLocalizations& l10n = services_.texts.localizations();
        // Starting from notApplied lets a thrown error and a toggle that was not applied end in
        // the same error toast.
        WatchlistToggle outcome = WatchlistToggle::notApplied;
        try {
            outcome = done.result();
        } catch (...) {
            qCWarning(logPlayback) << "My list could not change:" << shortErrorTypeName(std::current_exception());
        }
        // Tested after the result is read, so a failure is logged even where no toast can be
        // shown.
        if (!services_.toasts) return;
        if (outcome == WatchlistToggle::added) {
            services_.toasts->present(l10n.myListAdded(), Toast::Type::Success);
        } else if (outcome == WatchlistToggle::removed) {
            services_.toasts->present(l10n.myListRemoved(), Toast::Type::Success);
        } else {
            services_.toasts->present(l10n.operationFailed(), Toast::Type::Error);
        }
    });
}

void PlayerInput::leave() {
    guarded([&] { drop(desktop_->leave(), this, logPlayback(), "restoring the window"); });
}

void PlayerInput::applyVolume(double percent) {
    // Not while the player closes: the last level stays with the run.
    if (session_.leaving()) return;
    if (EnginePlayer* engine = session_.engine())
        drop(engine->setVolume(percent), this, logPlayback(), "setting the volume");
}

void PlayerInput::syncBuffering() {
    const EnginePlayer* engine = session_.engine();
    // Waiting for the cache counts only when no other state claims the display: loading, a card, a
    // retry or a live reconnect each end the spell. This is called again from both session and
    // engine changes, which is harmless because sync() keeps a running spell's start time.
    const bool active = engine && engine->state().pausedForCache && !session_.loading() && !session_.cardShown() &&
                        !session_.retrying() && !session_.liveReconnecting();
    buffering_->sync(active);
}

}  // namespace oxlen
