/*
 * Plays one item from resolving its address to the last save of its position. The constructor
 * takes over or makes an engine, wires its signals and calls `startPlayback`, which waits for the
 * video surface, opens the address, settles the saved position and ends in `completeOpen`.
 * Failures of the open and errors the gate lets through meet in `attemptFailed`, which tries a
 * live reconnect, then other forms of the address, and at last shows a card through `fail`. Each
 * open gets a new number in `attempt_`, and asynchronous steps check theirs with `stale` before
 * they touch the session.
 */
#include "features/player/player_session.h"

#include "core/services/app/app_lifecycle.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_open_failure.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/settings_controller.h"
#include "core/services/app/usage_counter.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "core/services/playback/live_reconnect.h"
#include "core/services/playback/playback_error_gate.h"
#include "core/services/playback/player_http_headers.h"
#include "core/util/log.h"
#include "core/util/timers.h"
#include "features/player/player_failure_diagnosis.h"
#include "features/player/player_input.h"
#include "features/player/player_open_steps.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

namespace oxlen {

namespace {

// One count for the process, created on first use. It is a plain int without a lock, so sessions
// must be made and destroyed on the same thread.
int& playerCount() {
    static int count = 0;
    return count;
}

// The engine reports seconds as a double, while saves and the gates work in whole microseconds:
// 1.5 becomes 1500000. The cast cuts off the rest instead of rounding.
std::chrono::microseconds microseconds(double seconds) {
    return std::chrono::microseconds(static_cast<qint64>(seconds * 1e6));
}

// The switch has no default label, which lets a compiler warn when a kind is added. The return
// after it only serves a value outside the enum.
UsageFeature featureOf(MediaKind kind) {
    switch (kind) {
        case MediaKind::live: return UsageFeature::live;
        case MediaKind::movie: return UsageFeature::movie;
        case MediaKind::series:
        case MediaKind::episode: return UsageFeature::series;
    }
    return UsageFeature::movie;
}

}  // namespace

int openPlayerCount() {
    return playerCount();
}

QString playbackErrorMessage(PlaybackErrorCategory category, const AppLocalizations& l10n) {
    switch (category) {
        case PlaybackErrorCategory::network: return l10n.playbackErrorNetwork();
        case PlaybackErrorCategory::auth: return l10n.playbackErrorAuth();
        case PlaybackErrorCategory::credentialsMissing: return l10n.playbackErrorCredentialsMissing();
        case PlaybackErrorCategory::unavailable: return l10n.playbackErrorUnavailable();
        case PlaybackErrorCategory::unsupported: return l10n.playbackErrorUnsupported();
        case PlaybackErrorCategory::generic: return l10n.playbackErrorGeneric();
    }
    return l10n.playbackErrorGeneric();
}

// Runs under `guarded` because the function is noexcept: an exception that got out while the text
// is looked up or the toast is shown would end the program. Without a toast service nothing is
// shown.
void PlayerSession::toastFailure() noexcept {
    guarded([&] {
        if (services_.toasts)
            services_.toasts->present(services_.texts.localizations().operationFailed(), Toast::Type::Error);
    });
}

// Wraps what the user asks for, so that a throw becomes a log entry and a toast. It sees only what
// is thrown before `request` returns; a failure that arrives later in a future needs
// `toastIfFailed`.
template <class F>
void PlayerSession::acting(F&& request) noexcept {
    try {
        std::forward<F>(request)();
    } catch (...) {
        detail::logSwallowed(std::current_exception());
        toastFailure();
    }
}

void PlayerSession::toastIfFailed(QFuture<void> pending) {
    thenOn(pending, this, [this](QFuture<void> done) {
        try {
            // The future has already finished here, so this does not block; it rethrows the stored
            // exception. The same idiom serves the other continuations below.
            done.waitForFinished();
        } catch (...) {
            qCWarning(logPlayback) << "a player request failed:" << shortErrorTypeName(std::current_exception());
            toastFailure();
        }
    });
}

// What a save writes, read at once: the engine may be gone by the time the write runs.
struct PlayerSession::Snapshot {
    MediaItemPtr item;
    // Both times stay zero when there is no engine to read.
    std::chrono::microseconds position{0};
    std::chrono::microseconds duration{0};
    // Whether `completeOpen` had been reached when the snapshot was taken; `resumeSaveAction`
    // weighs it when it chooses between skipping, finishing and saving.
    bool opened = false;
};

// What a drop without an engine error reports.
PlaybackEngineError liveConnectionLost() {
    return PlaybackEngineError(QStringLiteral("live connection lost"));
}

// The order counts: the engine exists before the signals are connected, and the gate, the timers
// and the reconnect exist before `startPlayback` on the last line, which uses them at once.
PlayerSession::PlayerSession(PlayerSessionServices services, PlayerRoute route, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      route_(std::move(route)),
      departure_(this, services_.timers),
      rate_(route_.carriedRate.value_or(1.0)) {
    services_.playback.playerOpened();
    ++playerCount();
    // No destructor runs for a constructor that throws (an engine that cannot be made): the counts
    // go back down here.
    auto opened = qScopeGuard([this] {
        if (playerCount() > 0) --playerCount();
        services_.playback.playerClosed();
    });
    // One token serves the whole session. Marking, saving and remembering a stream's form all pass
    // it, so these writes refer to the ownership taken at the opening and not to what is current
    // when they run.
    ownershipToken_ = services_.playback.createPlaybackOwnershipToken(route_.downloadOwnerProfileId);
    // When the live screen hands over its engine, no new one is made, the early surface check is
    // left out, and the engine's own live reconnect is not switched on here.
    handover_ = joinLiveReturn();
    if (handover_)
        engine_ = std::unique_ptr<EnginePlayer, EngineHold>(handover_->player(), EngineHold(false));
    else
        engine_ = services_.makeEngine(route_);
    // The open need not wait for the page to show a view that can draw already.
    if (!handover_ && engine_ && services_.videoReadyAhead && services_.videoReadyAhead(*engine_))
        surfaceIsReady_ = true;
    // The pause test leaves out an engine that is paused with its file completed. The progress
    // test holds once the forward steps summed by `onPosition` reach one second in this attempt,
    // for example 0.4, 0.4 and 0.3.
    errorGate_ = std::make_unique<PlaybackErrorGate>(
        services_.timers, PlaybackErrorGate::Callbacks{
                              [this](const QString& message, int attempt) { onFatalPlayerError(message, attempt); },
                              [this] { return engine_ && engine_->state().paused && !engine_->state().completed; },
                              [this] { return progressSeconds_ >= 1.0; }});
    // The periodic save passes false for `notify`, which lets `persist` skip a position the
    // tracker finds not worth writing. Saves caused by a pause, a failure or closing pass true and
    // are not skipped that way.
    progressSaves_ = std::make_unique<PeriodicResumeTimer>(
        services_.timers, [this] { drop(persistPosition(false), this, logPlayback(), "saving the position"); });
    surfaceLimit_ = services_.timers.oneShot();
    durationLimit_ = services_.timers.oneShot();
    // An archive window is no live stream: it neither reconnects nor watches for a standstill.
    const bool live = route_.item->kind() == MediaKind::live && !route_.catchup;
    countdown_ = services_.timers.oneShot();
    // This asks for the kind alone, so an archive window, for which `live` is false, still gets
    // its channel's siblings.
    if (route_.item->kind() == MediaKind::live)
        channels_ = channelSiblings(route_.itemList, *route_.item, services_.library.live());
    // The callbacks reopen after a delay, report a standstill as a lost connection, tell whether
    // the stream ought to be moving, and announce a change. The third matters because a paused,
    // failed or leaving player stands still for a good reason.
    reconnect_ = std::make_unique<LiveReconnect>(
        services_.timers, live,
        LiveReconnect::Callbacks{
            [this](int attempt) { guarded([&] { onReconnectDue(attempt); }); },
            [this] { guarded([&] { (void)handleLiveDrop(std::make_exception_ptr(liveConnectionLost())); }); },
            [this] {
                return engine_ && !engine_->state().paused && !failureMessage_ && !departure_.leaving() && !disposed_;
            },
            [this] {
                if (!disposed_) Q_EMIT changed();
            }});
    // The engine's own reconnect for a live stream, below the player's.
    if (live && engine_ && !handover_) engine_->enableLiveReconnect();

    // The slots run under `guarded` because Qt does not support exceptions thrown through a
    // signal's emission.
    connect(engine_.get(), &EnginePlayer::propertyChanged, this,
            [this](const QString& name) { guarded([&] { onPropertyChanged(name); }); });
    connect(engine_.get(), &EnginePlayer::fileEnded, this, [this](EngineEndReason reason, const QString& text) {
        // Only an end by error is handled here. A normal end is noticed in `onPropertyChanged`
        // through the end-of-file property.
        if (reason == EngineEndReason::error) guarded([&] { onPlayerError(text); });
    });
    connect(engine_.get(), &EnginePlayer::engineMessageFrom, this,
            [this](const QString& level, const QString& source, const QString& text) {
                if (level != QLatin1String("error") && level != QLatin1String("fatal")) return;
                // An audio output that cannot open is not the stream's failure: the engine tries the
                // next one and plays on (without sound, at worst).
                if (source == QLatin1String("ao") || source.startsWith(QLatin1String("ao/"))) return;
                // Error lines of the engine's log take the same way as `fileEnded`, so one gate
                // judges both.
                guarded([&] { onPlayerError(text); });
            });

    input_ = std::make_unique<PlayerInput>(
        *this, PlayerInput::Services{services_.timers, services_.clock, services_.texts, services_.toasts,
                                     services_.messenger, &services_.library, services_.actions.lists});
    actions_ = std::make_unique<PlayerActions>(
        *this, PlayerActions::Parts{services_.actions, services_.library, services_.settings, services_.texts,
                                    services_.timers, services_.toasts});
    if (services_.lifecycle) {
        lifecycleObserver_ = services_.lifecycle->addObserver([this](AppLifecycleState state) {
            // The desktop keeps playing in the background: leaving only saves, and a return has
            // nothing to resume.
            if (disposed_ || state == AppLifecycleState::resumed) return doneFuture();
            return persistPosition(true);
        });
    }
    opened.dismiss();
    UsageCounter::mark(featureOf(route_.item->kind()));
    // The session counts as not watching until `completeOpen` or a change of the pause property
    // says otherwise.
    UsageCounter::setWatching(this, false);
    drop(startPlayback(), this, logPlayback(), "starting playback");
}

void PlayerSession::pageShown() {
    guarded([&] {
        if (disposed_ || markedPlayed_) return;
        // Set before the write is issued, so a page shown twice marks the item once; a write that
        // fails is not repeated either.
        markedPlayed_ = true;
        drop(attempt([&] { return services_.library.markPlayed(*route_.item, ownershipToken_); }), this, logPlayback(),
             "marking the item played");
    });
}

PlayerSession::~PlayerSession() {
    services_.playback.playerClosed();
    UsageCounter::setWatching(this, false);
    if (services_.lifecycle) services_.lifecycle->removeObserver(lifecycleObserver_);
    // The timers, the gate and the reconnect stop first, so none of their callbacks can run into a
    // session that is being taken down.
    surfaceLimit_->disarm();
    durationLimit_->disarm();
    progressSaves_->stop();
    errorGate_->cancel();
    reconnect_->stop();
    countdown_->disarm();
    // The final save, from what the engine shows now; its writes are issued before the engine goes.
    guarded([&] { (void)persist(snapshot(), true); });
    // These must follow the save above, because the snapshot reads `openCompleted_` and would
    // otherwise describe a player that never opened. The raised number and `disposed_` then make
    // waiting steps stale before the engine is released.
    openCompleted_ = false;
    ++attempt_;
    disposed_ = true;
    releasePlayer();
    if (playerCount() > 0) --playerCount();
}

QString PlayerSession::title() const {
    return displayName(services_.texts.localizations(), route_.item->name());
}

QString PlayerSession::cardText() const {
    // During a retry the old failure is still stored until `initialize` clears it, so the retry
    // has to be tested first.
    if (retrying_) return services_.texts.localizations().playerReconnecting();
    return failureMessage_.value_or(QString());
}

bool PlayerSession::liveReconnecting() const {
    // True for automatic reconnects only: a failure or a retry by the user has the card's text
    // instead.
    return reconnect_->retries() > 0 && !failureMessage_ && !retrying_;
}

int PlayerSession::liveRetries() const {
    return reconnect_->retries();
}

QString PlayerSession::reconnectingText() const {
    return services_.texts.localizations().playerReconnecting();
}

QString PlayerSession::tryAgainText() const {
    return services_.texts.localizations().actionTryAgain();
}
QString PlayerSession::resumeTitle() const {
    return services_.texts.localizations().resumeDialogTitle();
}
QString PlayerSession::resumeMessage() const {
    // Whole seconds, cut off and not rounded: a saved 93500 ms is shown as 93 s.
    return services_.texts.localizations().resumeDialogFound(formatDurationShort(resumeAskedMs_ / 1000));
}
QString PlayerSession::resumeStartOverText() const {
    return services_.texts.localizations().actionStartOver();
}
QString PlayerSession::resumeResumeText() const {
    return services_.texts.localizations().resumeDialogResume();
}

// Makes a change and announces it afterwards, so that a listener reads the finished state. An
// empty `change` only announces.
void PlayerSession::update(const std::function<void()>& change) {
    if (change) change();
    Q_EMIT changed();
}

// Example: attempt 3 still waits for its address when a reconnect begins attempt 4. When the
// address comes, 3 differs from 4 and the step ends without touching the engine.
bool PlayerSession::stale(int attempt) const {
    return disposed_ || attempt != attempt_;
}

// ---- The open sequence ----

QFuture<void> PlayerSession::startPlayback() {
    // A fresh start: every form may be tried again and nothing has played.
    liveTs_.restart();
    httpFallback_.restart();
    reconnect_->restart();
    // Read while the surface is waited for, and kept for this start's attempts.
    secrets_ = attempt([&] { return services_.playback.playbackSecrets(); });
    // False means that the failure is already on the card or the session is gone, so there is
    // nothing left to do or report.
    return stepOn(prepareVideo(), this, [this](QFuture<bool> ready) -> QFuture<void> {
        if (!ready.result() || disposed_) return doneFuture();
        // Claiming the stream that is already open spares a second open. If it cannot be claimed,
        // the engine goes through the ordinary sequence.
        if (handover_ && handover_->claimOpenStream()) return continueHandover();
        return initialize();
    });
}

// Gives true once the engine may draw. Starts that overlap share one promise, and a surface
// already reported broken fails at once instead of using up the time limit.
QFuture<bool> PlayerSession::prepareVideo() {
    if (surfaceIsReady_) return readyFuture(true);
    if (!surface_) {
        surface_ = std::make_shared<QPromise<void>>();
        surface_->start();
        if (surfaceIsBroken_) {
            surface_->setException(std::make_exception_ptr(EngineError(QStringLiteral("videoSurfaceGone"), 0, {})));
            surface_->finish();
        } else {
            surfaceLimit_->arm(kSurfaceWaitMs, [this] {
                if (!surface_) return;
                // The limit, `surfaceReady` and `surfaceFailed` each take the promise out of the
                // member before finishing it. Whichever comes first wins and the others find null,
                // so it is never finished twice.
                auto waiting = std::exchange(surface_, nullptr);
                waiting->setException(std::make_exception_ptr(EngineError(
                    QStringLiteral("videoSurfaceTimeout"), 0, QStringLiteral("Platform readiness timeout"))));
                waiting->finish();
            });
        }
    }
    QFuture<void> waiting = surface_->future();
    // A finished promise is not kept, or the next retry would get the old failure again. The
    // future taken above still holds the result.
    if (surface_->future().isFinished()) surface_.reset();
    return thenOn(waiting, this, [this](QFuture<void> done) {
        try {
            done.waitForFinished();
            update({});
            return true;
        } catch (...) {
            if (disposed_) return false;
            fail(std::current_exception(), true);
            return false;
        }
    });
}

void PlayerSession::surfaceReady() {
    guarded([&] {
        // Kept even when nobody waits: a surface that is ready before `prepareVideo` runs, or
        // after its limit has passed, lets the next start through without waiting.
        surfaceIsReady_ = true;
        surfaceLimit_->disarm();
        if (auto waiting = std::exchange(surface_, nullptr)) waiting->finish();
    });
}

void PlayerSession::surfaceFailed() {
    guarded([&] {
        surfaceIsBroken_ = true;
        surfaceLimit_->disarm();
        if (auto waiting = std::exchange(surface_, nullptr)) {
            waiting->setException(std::make_exception_ptr(EngineError(QStringLiteral("videoSurfaceGone"), 0, {})));
            waiting->finish();
        }
    });
}

// Clears what belongs to a single attempt and returns the new number. What spans attempts, such as
// which forms have been tried, is reset by the `restart` calls in `startPlayback`, so a reconnect
// or a fallback does not win back tries already used.
int PlayerSession::beginAttempt(bool liveTs, bool http) {
    errorGate_->cancel();
    liveTs_.beginAttempt(liveTs);
    httpFallback_.beginAttempt(http);
    reconnect_->beginAttempt();
    playsDownload_ = false;
    // Stands until the address is resolved, so a failure before that is reported with this scheme.
    attemptScheme_ = QStringLiteral("other");
    progressSaves_->stop();
    openCompleted_ = false;
    attemptOpened_ = false;
    progressSeconds_ = 0;
    // Without this the first position of the new attempt would be measured against the last one of
    // the old.
    lastProgressPosition_.reset();
    completionHandled_ = false;
    episodeEnd_ = false;
    episodeEndNext_.reset();
    return ++attempt_;
}

// Opens the item once, in the form asked for. Every wait is followed by a check with `stale`,
// since a retry, a reconnect or the end of the session may have come in between.
QFuture<void> PlayerSession::initialize(bool forceLiveTs, bool forceHttp) {
    if (disposed_) return doneFuture();
    const int current = beginAttempt(forceLiveTs, forceHttp);
    update([&] {
        loading_ = true;
        failureMessage_.reset();
    });
    const MediaItemPtr item = route_.item;

    // Built inside `attempt`, so that an exception thrown while the chain is set up reaches the
    // same handler as one from a later step.
    QFuture<void> opened = attempt([&]() -> QFuture<void> {
        QFuture<QString> url;
        const std::optional<DownloadRecord> download =
            services_.playback.playableDownloadFor(*item, route_.downloadOwnerProfileId);
        // The record alone is not enough: if the file has gone from the disk, the item is streamed
        // instead.
        if (download && QFile::exists(download->filePath())) {
            playsDownload_ = true;
            url = readyFuture(download->filePath());
        } else if (route_.catchup) {
            url = services_.playback.resolveCatchupUrl(item, route_.catchup->start, route_.catchup->duration,
                                                       forceLiveTs);
        } else if (forceLiveTs) {
            url = services_.playback.resolveLiveTsFallbackUrl(item);
        } else {
            url = services_.playback.resolvePlaybackUrl(item, route_.downloadOwnerProfileId);
        }
        // A local path has no scheme to change, so a download is left as it is.
        if (forceHttp && !playsDownload_)
            url = stepOn(url, this, [](QFuture<QString> resolved) { return playbackHttpUrl(resolved.result()); });

        return stepOn(url, this, [this, current, item](QFuture<QString> resolved) -> QFuture<void> {
            const QString address = resolved.result();
            if (stale(current)) return doneFuture();
            attemptScheme_ = playbackUrlScheme(address);
            // From here on `onPlayerError` accepts the engine's errors and a failure may lead to a
            // fallback. Before this there was no address whose form could be changed.
            attemptOpened_ = true;
            // Live items have no saved position. This goes by the kind, so an archive window
            // starts without one too.
            const qint64 saved = item->kind() == MediaKind::live ? 0 : services_.library.resumePosition(*item);
            const PlayerResumeDecision decision =
                playerResumeDecision(saved, route_.startMode, services_.settings.resumePreference());
            QFuture<QStringList> secrets = secrets_;
            return stepOn(secrets, this, [this, current, item, address, saved, decision](QFuture<QStringList> read) {
                if (stale(current)) return doneFuture();
                PlayerMedia media;
                media.url = address;
                media.headers = playerHttpHeaders(item->httpHeaders());
                // Milliseconds become the engine's seconds, 90500 giving 90.5. Without a value the
                // media's own default start stays.
                if (auto start = playerOpenStart(decision, saved)) media.startSeconds = double(start->count()) / 1000.0;
                try {
                    media.secrets = read.result();
                } catch (...) {
                    // A failed read of the secrets does not end the open; it goes on with an empty
                    // list.
                    media.secrets.clear();
                }
                const bool ask = decision == PlayerResumeDecision::ask;
                return thenOn(
                    openAfterSwitchGate(media, !ask && !sleepPaused_), this,
                    [this, current, saved, decision, ask](QFuture<void> done) -> QFuture<void> {
                        // Rethrows a failed open, which carries it past the steps below to the
                        // handler at the end of the chain.
                        done.waitForFinished();
                        if (stale(current)) return doneFuture();
                        // Not waited for: a rate that cannot be set is logged and the open goes
                        // on.
                        drop(attempt([&] { return engine_->setRate(rate_); }), this, logPlayback(), "setting the rate");
                        // When no question is asked, the open call was already told to play unless
                        // a sleep pause holds, so an extra `play` is requested only after a
                        // resume.
                        if (!ask) return completeOpen(current, decision == PlayerResumeDecision::resume);
                        return thenOn(askResume(saved), this,
                                      [this, current, saved](QFuture<int> answered) -> QFuture<void> {
                                          const int answer = answered.result();
                                          if (stale(current)) return doneFuture();
                                          if (answer == ResumeClosed) {
                                              close();
                                              return doneFuture();
                                          }
                                          if (answer == ResumeRestart) return completeOpen(current, true);
                                          // The seek waits until the length is known or the limit
                                          // has passed, so media that never reports a length is
                                          // still moved. A saved 125000 ms seeks to 125.0 s.
                                          return thenOn(waitForDuration(current), this,
                                                        [this, current, saved](QFuture<void>) -> QFuture<void> {
                                                            if (stale(current)) return doneFuture();
                                                            return thenOn(engine_->seek(double(saved) / 1000.0), this,
                                                                          [this, current](QFuture<void> seeked) {
                                                                              seeked.waitForFinished();
                                                                              if (stale(current)) return doneFuture();
                                                                              return completeOpen(current, true);
                                                                          });
                                                        });
                                      });
                    });
            });
        });
    });
    return thenOn(opened, this, [this, current](QFuture<void> done) -> QFuture<void> {
        try {
            done.waitForFinished();
            return doneFuture();
        } catch (...) {
            // Errors of the open reach the fallbacks only once the address was made.
            return attemptFailed(current, std::current_exception(), attemptOpened_);
        }
    });
}

// Loading ends only after the engine has accepted `play`. If that fails, the exception goes back
// to the handler in `initialize` and the attempt is treated as failed.
QFuture<void> PlayerSession::completeOpen(int attempt, bool play) {
    QFuture<void> playing = play && !sleepPaused_ && engine_ ? engine_->play() : doneFuture();
    return thenOn(playing, this, [this, attempt](QFuture<void> done) {
        done.waitForFinished();
        if (stale(attempt)) return;
        // From now on snapshots say that the item was opened. It is set before the periodic saves
        // start, since they read it.
        openCompleted_ = true;
        UsageCounter::setWatching(this, true);
        update([&] { loading_ = false; });
        progressSaves_->start();
    });
}

QFuture<void> PlayerSession::waitForDuration(int attempt) {
    // A length under one microsecond counts as unknown.
    if (!engine_ || engine_->state().duration >= 1e-6) return doneFuture();
    durationKnown_ = std::make_shared<QPromise<void>>();
    durationKnown_->start();
    QFuture<void> known = durationKnown_->future();
    // Running out of time finishes the wait normally, not as an error, so the caller seeks in both
    // cases.
    durationLimit_->arm(kDurationWaitMs, [this] {
        if (auto waiting = std::exchange(durationKnown_, nullptr)) waiting->finish();
    });
    (void)attempt;
    return known;
}

QFuture<int> PlayerSession::askResume(qint64 savedMs) {
    // Overlapping attempts share the one question.
    if (resumeQuestion_) return resumeQuestion_->future();
    resumeQuestion_ = std::make_shared<QPromise<int>>();
    resumeQuestion_->start();
    resumeAskedMs_ = savedMs;
    QFuture<int> answer = resumeQuestion_->future();
    Q_EMIT changed();
    return answer;
}

void PlayerSession::answerResume(int answer) {
    acting([&] {
        // Taken out first, so a second click finds no question, and listeners told of the change
        // already see it gone.
        auto question = std::exchange(resumeQuestion_, nullptr);
        if (!question) return;
        Q_EMIT changed();
        // Any value other than restart or resume becomes closed, and closed shuts the player.
        question->addResult(answer == ResumeRestart || answer == ResumeResume ? answer : int(ResumeClosed));
        question->finish();
    });
}

// ---- Failures ----

QFuture<void> PlayerSession::attemptFailed(int attempt, const std::exception_ptr& error, bool fallbacksAllowed) {
    if (stale(attempt) || failureMessage_ || departure_.leaving()) return doneFuture();
    // Asked before the fallbacks: when the reconnect takes the drop, the stream is reopened later
    // and no other form is tried now.
    if (handleLiveDrop(error)) return doneFuture();
    if (std::optional<QFuture<void>> next = startFallback(error, fallbacksAllowed)) return *next;
    fail(error, false, false, fallbacksAllowed);
    return doneFuture();
}

// True means the drop is dealt with, also when the reconnects are used up and `fail` has been
// called, so the caller must not go on to a fallback.
bool PlayerSession::handleLiveDrop(const std::exception_ptr& error) {
    const bool allowed = !disposed_ && !departure_.leaving() && !failureMessage_;
    switch (reconnect_->dropped(attempt_, allowed)) {
        case LiveDrop::ignore: return false;
        case LiveDrop::reconnect:
            // The dropped attempt's held error and saves end; the reopen begins its own.
            errorGate_->cancel();
            progressSaves_->stop();
            return true;
        case LiveDrop::exhausted:
            qCInfo(logPlayback) << "the live stream's reconnects are used up";
            fail(error, false, true, true);
            return true;
    }
    return false;
}

void PlayerSession::onReconnectDue(int attempt) {
    // Checked again because time has passed since the drop: the user may have retried or closed
    // the player meanwhile.
    if (disposed_ || departure_.leaving() || failureMessage_ || attempt != attempt_) return;
    qCInfo(logPlayback) << "reopening the live stream";
    // The ".ts" form stays; http only when the source is remembered for it.
    drop(initialize(liveTs_.active(), false), this, logPlayback(), "reopening the live stream");
}

// Starts the next form, or gives nullopt when none is left. The ts form comes first and is kept
// when http follows, so an eligible live item can go from its resolved address to ts and then to
// ts over http. Authentication errors and unavailable items never ask for http.
std::optional<QFuture<void>> PlayerSession::startFallback(const std::exception_ptr& error, bool allowed) {
    if (startLiveTsFallback(allowed)) {
        qCInfo(logPlayback) << "trying the live stream as ts";
        return initialize(true, false);
    }
    const PlaybackErrorCategory category = classifyPlaybackError(error);
    if (category != PlaybackErrorCategory::auth && category != PlaybackErrorCategory::unavailable &&
        startHttpFallback(allowed)) {
        // The address itself is never logged: it holds the account in clear.
        qCInfo(logPlayback) << "trying the stream over http";
        return initialize(liveTs_.active(), true);
    }
    return std::nullopt;
}

bool PlayerSession::startLiveTsFallback(bool allowed) {
    const bool eligible =
        allowed && !departure_.leaving() && liveTsFallbackEligible(*route_.item, services_.playback.activeProfile());
    return liveTs_.fallBackOnFailure(eligible);
}

bool PlayerSession::startHttpFallback(bool allowed) {
    bool permitted = false;
    // The service is asked only for a stream that has not played yet. One that has played proved
    // its scheme, and a download uses none.
    if (allowed && !departure_.leaving() && !reconnect_->hasPlayed() && !playsDownload_)
        permitted = services_.playback.canTryPlaybackHttp(*route_.item);
    return httpFallback_.fallBackOnFailure(permitted, liveTs_.progressed());
}

void PlayerSession::onCompleted() {
    if (disposed_) return;
    // A live channel's end is a lost connection; the end of anything else may lead on.
    if (route_.item->kind() != MediaKind::live || route_.catchup) return onItemCompleted();
    if (!attemptOpened_ || failureMessage_ || departure_.leaving()) return;
    (void)handleLiveDrop(std::make_exception_ptr(liveConnectionLost()));
}

// The first failure wins: while a card is shown, later ones return at once. `played` leaves out
// the report of a failed open, and `videoSurface` leaves out the diagnosis.
void PlayerSession::fail(const std::exception_ptr& error, bool videoSurface, bool played, bool diagnose) {
    if (disposed_ || failureMessage_) return;
    reconnect_->stop();
    // The report carries the kind, the type's name and the scheme; no text of the error.
    if (!played)
        drop(reportPlaybackOpenFailed(services_.reporting, error, attemptScheme_, videoSurface), this, logPlayback(),
             "reporting the failed open");
    qCWarning(logPlayback).noquote() << "playback failed:"
                                     << (videoSurface ? QStringLiteral("video_surface")
                                                      : playbackErrorCategoryName(classifyPlaybackError(error)));
    // Has to come before `openCompleted_` is cleared, because the snapshot carries that flag into
    // the choice of what to save.
    drop(persistPosition(true), this, logPlayback(), "saving the position");
    progressSaves_->stop();
    errorGate_->cancel();
    openCompleted_ = false;
    // Makes `onPlayerError` and `onPosition` ignore what the engine still sends after the failure.
    attemptOpened_ = false;
    // A surface that cannot draw is no fault of the user's details: the general playback text.
    const PlaybackErrorCategory category = videoSurface ? PlaybackErrorCategory::generic : classifyPlaybackError(error);
    const QString card = failureDiagnosis().cardOpened(category, diagnose && !videoSurface, playsDownload_);
    update([&] {
        loading_ = false;
        failureMessage_ = card;
    });
    // The engine is paused and not released, since `retry` opens the item again on the same one.
    if (engine_) drop(attempt([&] { return engine_->pause(); }), this, logPlayback(), "stopping the engine");
}

// Made at the first failure and kept. Its first callback tells whether a late finding is still
// wanted: once a retry runs, the card is gone or the player is leaving, the text must not be
// replaced.
PlayerFailureDiagnosis& PlayerSession::failureDiagnosis() {
    if (!diagnosis_) {
        diagnosis_ = std::make_unique<PlayerFailureDiagnosis>(
            route_.item, &services_.playback, services_.texts,
            PlayerFailureDiagnosis::Callbacks{
                [this] { return !disposed_ && !retrying_ && !departure_.leaving() && failureMessage_.has_value(); },
                [this](const QString& text) { update([&] { failureMessage_ = text; }); }},
            this);
    }
    return *diagnosis_;
}

void PlayerSession::onPlayerError(const QString& message) {
    if (disposed_ || failureMessage_ || !attemptOpened_) return;
    // The number goes along because the gate may answer later; `onFatalPlayerError` drops an error
    // whose attempt is no longer current.
    errorGate_->report(message, attempt_);
}

void PlayerSession::onFatalPlayerError(const QString& message, int attempt) {
    if (disposed_ || attempt != attempt_ || failureMessage_ || departure_.leaving()) return;
    drop(attemptFailed(attempt, std::make_exception_ptr(PlaybackEngineError(message)), true), this, logPlayback(),
         "ending the attempt");
}

void PlayerSession::onPropertyChanged(const QString& name) {
    if (!engine_) return;
    const EnginePlayerState& state = engine_->state();
    if (name == engine::kTimePos) {
        onPosition(state.position);
    } else if (name == engine::kPause) {
        errorGate_->playing(!state.paused);
        UsageCounter::setWatching(this, !state.paused);
    } else if (name == engine::kEofReached) {
        // The property also changes when the flag falls back to false, so only a completed state
        // counts as the end.
        if (state.completed) onCompleted();
    } else if (name == engine::kDuration) {
        if (state.duration > 0 && durationKnown_) {
            durationLimit_->disarm();
            std::exchange(durationKnown_, nullptr)->finish();
        }
    }
}

void PlayerSession::onPosition(double seconds) {
    const std::chrono::microseconds position = microseconds(seconds);
    errorGate_->position(position);
    // Sums playback, not jumps: positions 10.0, 10.5 and 11.0 add one second, while a seek on to
    // 300 or a step backwards adds nothing.
    if (lastProgressPosition_) {
        const double step = seconds - *lastProgressPosition_;
        if (step > 0 && step <= 2.0) progressSeconds_ += step;
    }
    lastProgressPosition_ = seconds;
    // The gate and the progress above follow each position; the reconnect and the memory of
    // working forms below only learn from an attempt that is open and not failed or leaving.
    if (disposed_ || !attemptOpened_ || failureMessage_ || departure_.leaving()) return;
    reconnect_->position(position);
    const bool tsPlayed = liveTs_.position(position);
    // Remembered only for the source the player was opened for.
    if (httpFallback_.played(liveTs_.progressed())) services_.playback.rememberPlaybackHttp(ownershipToken_);
    // An archive window's ts form says nothing of the live stream's.
    if (tsPlayed && !httpFallback_.active() && !route_.catchup)
        drop(services_.playback.rememberLiveOutputTs(ownershipToken_), this, logPlayback(), "keeping the ts form");
}

// ---- What the user does ----

void PlayerSession::retry() {
    acting([&] {
        // A retry during an open or another retry is ignored, so two starts by the user never
        // overlap.
        if (retrying_ || loading_ || disposed_) return;
        sleepPaused_ = false;
        update([&] { retrying_ = true; });
        // Goes through the whole start again, so used-up reconnects and fallbacks become available
        // once more.
        thenOn(startPlayback(), this, [this](QFuture<void>) { update([&] { retrying_ = false; }); });
    });
}

void PlayerSession::togglePlayback() {
    acting([&] {
        if (!engine_ || loading_ || failureMessage_) return;
        if (engine_->state().paused) {
            // Without this a later reopen would still hold back playing, since `initialize` and
            // `completeOpen` read the flag.
            sleepPaused_ = false;
            toastIfFailed(engine_->play());
            return;
        }
        toastIfFailed(engine_->pause());
        drop(persistPosition(true), this, logPlayback(), "saving the position");
    });
}

// Hands the departure its steps as functions. While `departure_` says it is leaving, drops, due
// reconnects and new positions are ignored elsewhere, so stopping the engine does not look like a
// failure.
void PlayerSession::close() {
    acting([&] {
        if (disposed_) return;
        // A countdown still running could otherwise fire into a player that is on its way out.
        cancelCountdown();
        PlayerDepartureSteps steps;
        // The save reads the engine now, before the stop.
        steps.save = [this] { return persistPosition(true); };
        steps.stop = [this] { stopForDeparture(); };
        steps.mounted = [this] { return !disposed_; };
        steps.go = [this] {
            input_->leave();
            // A live preview's engine goes back first, while it still runs.
            popReturningHandover();
        };
        steps.undo = [this] { resumeAfterFailedDeparture(); };
        drop(departure_.close(std::move(steps)), this, logPlayback(), "closing the player");
    });
}

// ---- Saves ----

PlayerSession::Snapshot PlayerSession::snapshot() const {
    Snapshot taken;
    taken.item = route_.item;
    taken.opened = openCompleted_;
    if (engine_) {
        taken.position = microseconds(engine_->state().position);
        taken.duration = microseconds(engine_->state().duration);
    }
    return taken;
}

// An exception while the save is prepared gives a finished future, so a pause, a failure or a
// departure is not held up by it. A write that fails later still fails the future that is
// returned.
QFuture<void> PlayerSession::persistPosition(bool notify) {
    try {
        return persist(snapshot(), notify);
    } catch (...) {
        return doneFuture();
    }
}

// Works on the snapshot and never on the engine. An item that counts as finished is marked watched
// and its position set to zero; otherwise the position itself is written.
QFuture<void> PlayerSession::persist(const Snapshot& taken, bool notify) {
    const bool live = taken.item->kind() == MediaKind::live;
    switch (resumeSaveAction(taken.duration, live, taken.position, taken.opened)) {
        case ResumeSaveAction::skip: return doneFuture();
        case ResumeSaveAction::finish: {
            // Refused by the tracker, the finish writes nothing; the `reset` calls below release
            // it again once the writes are issued.
            if (!saveTracker_.beginFinish(notify)) return doneFuture();
            // Both writes are issued now (the watch state takes them in order), so a save of a
            // session that is going completes without it.
            QFuture<void> watched = services_.library.markWatched(*taken.item, ownershipToken_);
            // Checked between the two writes: when the token no longer holds, the saved position
            // is left alone and only the watched mark is waited for.
            if (!services_.playback.validateOwnershipToken(ownershipToken_)) {
                saveTracker_.reset();
                return watched;
            }
            QFuture<void> cleared = services_.library.saveResumePosition(*taken.item, std::chrono::microseconds(0),
                                                                         ownershipToken_, notify);
            saveTracker_.reset();
            return cleared;
        }
        case ResumeSaveAction::save: {
            // The tracker compares whole milliseconds, 12345678 microseconds counting as 12345,
            // while the write below gets the full position.
            const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(taken.position).count();
            if (!notify && saveTracker_.shouldSkipPeriodic(ms)) return doneFuture();
            saveTracker_.recordSaved(ms);
            return services_.library.saveResumePosition(*taken.item, taken.position, ownershipToken_, notify);
        }
    }
    return doneFuture();
}

void PlayerSession::releaseEngine() {
    if (!engine_) return;
    // Disconnected before the end begins, so that signals sent while the engine shuts down do not
    // reach this session.
    disconnect(engine_.get(), nullptr, this, nullptr);
    // The engine object stays until its end has completed; it goes on the UI thread.
    std::shared_ptr<EnginePlayer> ending(engine_.release());
    QFuture<void> ended = ending->dispose();
    // The capture keeps the engine alive until its end has completed. The application is the
    // context because this session may be gone by then. Without an application the last reference
    // goes when this function returns.
    if (QCoreApplication::instance()) thenOn(ended, QCoreApplication::instance(), [ending](QFuture<void>) {});
}

}  // namespace oxlen
