#pragma once

// One player page's session: it owns one engine for its whole life, opens the item in numbered
// attempts (the video surface first, then the address, the start decision, the engine's open, the
// resume question and the completion), passes engine errors through the error gate, saves the
// position every 5 s and on pause, leave and quit, marks the item watched past 90 % and ends a
// failed open in the failure card. Every continuation tests that the session is still there and
// its attempt is still the current one; nothing continues once the session is gone.

#include "core/models/media.h"
#include "core/models/ownership_token.h"
#include "core/services/playback/catchup_playback.h"
#include "core/services/playback/playback_failure.h"
#include "core/services/playback/player_departure.h"
#include "core/services/playback/player_resume.h"
#include "core/services/playback/player_switching.h"
#include "core/services/playback/stream_fallbacks.h"
#include "core/services/tv/tv_track_option.h"
#include "core/util/async.h"
#include "features/player/player_actions.h"
#include "features/tv/live_player_handover.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppLifecycleSource;
class AppLocalizations;
class AppTexts;
class Clock;
class CrashReporting;
class EnginePlayer;
class LibraryFacade;
class LiveReconnect;
class Messenger;
class PlayerInput;
class OneShotTimer;
class PlaybackErrorGate;
class PlayerFailureDiagnosis;
class PlaybackUrls;
struct PlayerMedia;
class SettingsController;
class Timers;
class ToastCenter;

// The player's inputs, as the launcher hands them.
struct PlayerRoute {
    MediaItemPtr item;
    std::optional<MediaList> itemList;
    PlayerStartMode startMode = PlayerStartMode::preference;
    bool startFullScreen = false;
    std::optional<QString> downloadOwnerProfileId;
    bool compatibleVideo = false;
    // The archive window of a live channel the player plays instead of its live stream.
    std::optional<CatchupWindow> catchup;
    // The rate carried over from the player this one replaced (none: 1).
    std::optional<double> carriedRate;
    // Opened from the live screen: where the channel shown last goes, and the preview's engine.
    std::shared_ptr<LiveTvReturn> liveReturn;
};

class PlayerSession;

struct PlayerSessionServices {
    LibraryFacade& library;
    PlaybackUrls& playback;
    SettingsController& settings;
    const AppTexts& texts;
    Timers& timers;
    const Clock& clock;
    CrashReporting* reporting = nullptr;
    // Makes the page's engine (the full player's, with the route's video output).
    std::function<std::unique_ptr<EnginePlayer>(const PlayerRoute& route)> makeEngine;
    // Told when the application leaves the foreground; may be null.
    AppLifecycleSource* lifecycle = nullptr;
    // Where a failure outside the open path is told (the generic error toast); may be null.
    ToastCenter* toasts = nullptr;
    // The host's window channel (full screen, the mini window); may be null.
    Messenger* messenger = nullptr;
    // Puts a player for `route` in place of `session`; throws when it cannot. Null: no switch
    // replaces the player.
    std::function<void(PlayerSession& session, PlayerRoute route)> replaceRoute;
    // My list's picker, the download and its question; none: the actions are left out.
    PlayerActionServices actions;
    // The engine came with a video view made ahead that can draw already; may be null.
    std::function<bool(EnginePlayer& engine)> videoReadyAhead;
};

// The number of player sessions that exist; never below 0.
int openPlayerCount();

QString playbackErrorMessage(PlaybackErrorCategory category, const AppLocalizations& l10n);

class PlayerSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player's page")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitleLine READ subtitleLine NOTIFY changed)
    Q_PROPERTY(bool hasNextChannel READ hasNextChannel NOTIFY changed)
    Q_PROPERTY(bool hasPreviousChannel READ hasPreviousChannel NOTIFY changed)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY changed)
    Q_PROPERTY(bool hasPreviousEpisode READ hasPreviousEpisode NOTIFY changed)
    Q_PROPERTY(bool episodeEndShown READ episodeEndShown NOTIFY changed)
    Q_PROPERTY(bool episodeEndHasNext READ episodeEndHasNext NOTIFY changed)
    Q_PROPERTY(QString episodeEndNextTitle READ episodeEndNextTitle NOTIFY changed)
    Q_PROPERTY(QString watchAgainText READ watchAgainText CONSTANT)
    Q_PROPERTY(QString nextEpisodeText READ nextEpisodeText CONSTANT)
    Q_PROPERTY(bool countdownShown READ countdownShown NOTIFY changed)
    Q_PROPERTY(bool catchupAvailable READ catchupAvailable NOTIFY changed)
    Q_PROPERTY(bool catchupPlaying READ catchupPlaying NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool spinnerShown READ spinnerShown NOTIFY changed)
    Q_PROPERTY(bool cardShown READ cardShown NOTIFY changed)
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)
    Q_PROPERTY(bool liveReconnecting READ liveReconnecting NOTIFY changed)
    Q_PROPERTY(QString reconnectingText READ reconnectingText CONSTANT)
    Q_PROPERTY(QString cardText READ cardText NOTIFY changed)
    Q_PROPERTY(QString tryAgainText READ tryAgainText CONSTANT)
    Q_PROPERTY(bool resumeAsked READ resumeAsked NOTIFY changed)
    Q_PROPERTY(QString resumeTitle READ resumeTitle CONSTANT)
    Q_PROPERTY(QString resumeMessage READ resumeMessage NOTIFY changed)
    Q_PROPERTY(QString resumeStartOverText READ resumeStartOverText CONSTANT)
    Q_PROPERTY(QString resumeResumeText READ resumeResumeText CONSTANT)
    Q_PROPERTY(oxlen::PlayerInput* input READ input CONSTANT)
    Q_PROPERTY(oxlen::PlayerActions* actions READ actions CONSTANT)
public:
    enum ResumeAnswer { ResumeClosed, ResumeRestart, ResumeResume };
    Q_ENUM(ResumeAnswer)

    // Makes the engine and starts the first attempt, which waits for surfaceReady.
    PlayerSession(PlayerSessionServices services, PlayerRoute route, QObject* parent = nullptr);
    // The final save (taken before the engine goes), then the engine's release.
    ~PlayerSession() override;

    static constexpr int kSurfaceWaitMs = 20000;
    static constexpr int kDurationWaitMs = 8000;

    const PlayerRoute& route() const { return route_; }
    const MediaItemPtr& item() const { return route_.item; }
    // Null once released.
    EnginePlayer* engine() const { return engine_.get(); }

    QString title() const;
    QString subtitleLine() const;
    bool loading() const { return loading_; }
    bool spinnerShown() const { return loading_ && !retrying_; }
    bool cardShown() const { return failureMessage_.has_value() || retrying_; }
    bool retrying() const { return retrying_; }
    // A dropped live stream waits for its reopen ("Reconnecting…").
    bool liveReconnecting() const;
    QString reconnectingText() const;
    // Reconnects scheduled since the live stream last played for a second.
    int liveRetries() const;
    // The current attempt plays the live ".ts" form, or http instead of https.
    bool playsLiveTs() const { return liveTs_.active(); }
    bool playsOverHttp() const { return httpFallback_.active(); }
    const std::optional<QString>& failureMessage() const { return failureMessage_; }
    QString cardText() const;
    QString tryAgainText() const;
    bool resumeAsked() const { return resumeQuestion_ != nullptr; }
    QString resumeTitle() const;
    QString resumeMessage() const;
    QString resumeStartOverText() const;
    QString resumeResumeText() const;
    bool openCompleted() const { return openCompleted_; }
    int currentAttempt() const { return attempt_; }
    const OwnershipToken& ownershipToken() const { return ownershipToken_; }
    bool leaving() const { return departure_.leaving() || disposed_; }
    // Keys, seeks, the controls' visibility and the desktop window's modes.
    PlayerInput* input() const { return input_.get(); }
    // My list, the download and the subtitle size.
    PlayerActions* actions() const { return actions_.get(); }
    // The sleep timer paused playback: no reopen starts playing by itself until the user plays.
    bool sleepPaused() const { return sleepPaused_; }
    void setSleepPaused(bool paused) { sleepPaused_ = paused; }

    // The page's first frame is on the screen: the item goes to the front of the recent list.
    void pageShown();
    // The view's video surface can draw (or could not be made).
    Q_INVOKABLE void surfaceReady();
    Q_INVOKABLE void surfaceFailed();
    // The failure card's "Try again".
    Q_INVOKABLE void retry();
    Q_INVOKABLE void answerResume(int answer);
    // Pauses or plays; a pause saves the position.
    Q_INVOKABLE void togglePlayback();
    // Leaves the player: the page closes.
    Q_INVOKABLE void close();

    // Saves the position now, as a pause or a leave does; completes when the save ended.
    QFuture<void> persistPosition(bool notify = true);
    // Another player takes this one's place: a handed engine goes back as not playing.
    void markReplaced() { replaced_ = true; }
    // The live preview's engine and video item, while this player holds them; else null.
    EnginePlayer* handedEngine() const { return handover_ ? engine_.get() : nullptr; }
    QObject* handedVideo() const { return handover_ ? handover_->video() : nullptr; }

    // ---- Switching (player_session_switching.cpp) ----
    // Plays another item: in place for the next episode of the series, else through a new player
    // in place of this one. False when nothing switched.
    bool switchTo(const MediaItemPtr& target, std::optional<CatchupWindow> catchup = std::nullopt,
                  bool compatibleVideo = false, PlayerStartMode startMode = PlayerStartMode::preference);
    const PlayerDeparture& departure() const { return departure_; }
    const ChannelSiblings& channels() const { return channels_; }
    MediaItemPtr nextEpisode() const;
    MediaItemPtr previousEpisode() const;
    bool hasNextChannel() const { return channels_.next != nullptr; }
    bool hasPreviousChannel() const { return channels_.previous != nullptr; }
    bool hasNextEpisode() const;
    bool hasPreviousEpisode() const;
    bool episodeEndShown() const { return episodeEnd_; }
    bool episodeEndHasNext() const { return episodeEnd_ && episodeEndNext_ != nullptr; }
    QString episodeEndNextTitle() const;
    QString watchAgainText() const;
    QString nextEpisodeText() const;
    bool countdownShown() const { return countdownNext_ != nullptr; }
    double playbackRate() const { return rate_; }
    Q_INVOKABLE void playNextChannel();
    Q_INVOKABLE void playPreviousChannel();
    Q_INVOKABLE void playNextEpisode();
    Q_INVOKABLE void playPreviousEpisode();
    Q_INVOKABLE void replayEpisode();
    // A seek to `seconds` was asked for: the countdown stops; a seek back (or any seek after the
    // end) takes the end card away and starts the periodic saves again.
    void noteSeek(double seconds);
    Q_INVOKABLE void cancelCountdown();
    // The rate the engine plays at; carried to the next episode of the series.
    Q_INVOKABLE void setPlaybackRate(double rate);

    // ---- Catch-up ----
    const std::optional<CatchupWindow>& catchup() const { return route_.catchup; }
    // The rewind steps of the channel's archive; empty without one.
    QList<std::chrono::milliseconds> catchupSteps() const;
    bool catchupAvailable() const { return !catchupSteps().isEmpty(); }
    bool catchupPlaying() const { return route_.catchup.has_value(); }
    // The catch-up sheet's rows: back to live while a window plays, the steps, the past programmes.
    QList<TvTrackOption> catchupSheetOptions();
    // The past programmes of the channel, newest first, each playing its window when chosen; an
    // empty list when the player went or is leaving.
    QFuture<QList<TvTrackOption>> loadPastPrograms(QFuture<void> cancelled);
    QString catchupSheetTitle() const;
    QString pastProgrammesText() const;
    Q_INVOKABLE void rewindBy(int minutes);
    Q_INVOKABLE void returnToLive();
    void playFromArchive(const CatchupWindow& window);

Q_SIGNALS:
    void changed();
    // The page should close; emitted once.
    void closeRequested();

private:
    struct Snapshot;

    QFuture<void> startPlayback();
    QFuture<bool> prepareVideo();
    int beginAttempt(bool liveTs, bool http);
    // `forceLiveTs`: the live ".ts" form; `forceHttp`: the http form of the address.
    QFuture<void> initialize(bool forceLiveTs = false, bool forceHttp = false);
    QFuture<void> completeOpen(int attempt, bool play);
    bool stale(int attempt) const;
    // A failure of attempt `attempt`: the live drop, the fallbacks (when allowed), then the failure
    // path.
    QFuture<void> attemptFailed(int attempt, const std::exception_ptr& error, bool fallbacksAllowed);
    // True when the live reconnect took the drop: a reopen waits, or the retries are spent and the
    // card shows.
    bool handleLiveDrop(const std::exception_ptr& error);
    // The new attempt of a granted fallback: the ".ts" form first, then http.
    std::optional<QFuture<void>> startFallback(const std::exception_ptr& error, bool allowed);
    bool startLiveTsFallback(bool allowed);
    bool startHttpFallback(bool allowed);
    void onReconnectDue(int attempt);
    // The engine reached the end of the file: for a live channel a lost connection.
    void onCompleted();
    // The end of a film, an episode or a catch-up window that played.
    void onItemCompleted();
    void onEpisodeCompleted(bool real);
    void onCatchupCompleted(bool real);
    bool switchesInPlace(const MediaItem& target, const std::optional<CatchupWindow>& window) const;
    void switchInPlace(const MediaItemPtr& target);
    void stopForDeparture();
    void resumeAfterFailedDeparture();
    void onCountdownElapsed(quint64 generation);
    // The first attempt waits for a replaced player's engine to stop.
    QFuture<void> openAfterSwitchGate(const PlayerMedia& media, bool play);
    void onPosition(double seconds);
    // `played`: the stream had played (spent reconnects), so no open failure is reported;
    // `diagnose`: the card says why once the diagnosis is in.
    void fail(const std::exception_ptr& error, bool videoSurface, bool played = false, bool diagnose = false);
    // Made on first use, for the item played.
    PlayerFailureDiagnosis& failureDiagnosis();
    void onPlayerError(const QString& message);
    void onFatalPlayerError(const QString& message, int attempt);
    void onPropertyChanged(const QString& name);
    QFuture<int> askResume(qint64 savedMs);
    QFuture<void> waitForDuration(int attempt);
    QFuture<void> persist(const Snapshot& snapshot, bool notify);
    Snapshot snapshot() const;
    void update(const std::function<void()>& change);
    void releaseEngine();
    // The live hand-over (player_session_handover.cpp).
    std::shared_ptr<LivePlayerHandover> joinLiveReturn();
    QFuture<void> continueHandover();
    void finishHandover();
    void popReturningHandover();
    void releasePlayer();
    // What the user asked for failed: the generic error toast.
    void toastFailure() noexcept;
    // Runs a request of the view; what it throws ends in the toast.
    template <class F>
    void acting(F&& request) noexcept;
    // The same for a request's pending result.
    void toastIfFailed(QFuture<void> pending);

    PlayerSessionServices services_;
    PlayerRoute route_;
    // An adopted engine is the live preview's: it is handed back, never deleted here.
    struct EngineHold {
        bool owned;
        EngineHold() : owned(true) {}
        explicit EngineHold(bool own) : owned(own) {}
        // An engine the page made (makeEngine) is its own.
        EngineHold(std::default_delete<EnginePlayer>) : owned(true) {}
        void operator()(EnginePlayer* engine) const;
    };
    std::shared_ptr<LivePlayerHandover> handover_;
    std::unique_ptr<EnginePlayer, EngineHold> engine_;
    std::unique_ptr<PlaybackErrorGate> errorGate_;
    std::unique_ptr<LiveReconnect> reconnect_;
    std::unique_ptr<PlayerFailureDiagnosis> diagnosis_;
    LiveTsFallback liveTs_;
    PlaybackHttpFallback httpFallback_;
    // The current attempt plays a downloaded file.
    bool playsDownload_ = false;
    std::unique_ptr<PeriodicResumeTimer> progressSaves_;
    ResumeSaveTracker saveTracker_;
    OwnershipToken ownershipToken_;
    // What the engine's texts are masked with, read once per start (never written anywhere).
    QFuture<QStringList> secrets_;
    std::shared_ptr<QPromise<void>> surface_;
    bool surfaceIsReady_ = false;
    bool surfaceIsBroken_ = false;
    bool markedPlayed_ = false;
    std::unique_ptr<OneShotTimer> surfaceLimit_;
    std::unique_ptr<OneShotTimer> durationLimit_;
    std::shared_ptr<QPromise<void>> durationKnown_;
    std::shared_ptr<QPromise<int>> resumeQuestion_;
    qint64 resumeAskedMs_ = 0;
    quint64 lifecycleObserver_ = 0;
    int attempt_ = 0;
    bool loading_ = true;
    bool attemptOpened_ = false;
    bool openCompleted_ = false;
    bool retrying_ = false;
    PlayerDeparture departure_;
    bool wasOpenBeforeDeparture_ = false;
    ChannelSiblings channels_;
    mutable EpisodeNeighborsCache episodes_;
    double rate_ = 1.0;
    bool completionHandled_ = false;
    bool episodeEnd_ = false;
    MediaItemPtr episodeEndNext_;
    MediaItemPtr countdownNext_;
    quint64 countdownGeneration_ = 0;
    std::unique_ptr<OneShotTimer> countdown_;
    bool disposed_ = false;
    bool replaced_ = false;
    bool sleepPaused_ = false;
    std::optional<QString> failureMessage_;
    QString attemptScheme_ = QStringLiteral("other");
    double progressSeconds_ = 0;
    std::optional<double> lastProgressPosition_;
    std::unique_ptr<PlayerInput> input_;
    std::unique_ptr<PlayerActions> actions_;
};

}  // namespace oxlen
