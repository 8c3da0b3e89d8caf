#pragma once

// One player page's session: it owns one engine for its whole life, opens the item in numbered
// attempts (the video surface first, then the address, the start decision, the engine's open, the
// resume question and the completion), passes engine errors through the error gate, saves the
// position every 5 s and on pause, leave and quit, marks the item watched past 90 % and ends a
// failed open in the failure card. Every continuation tests that the session is still there and
// its attempt is still the current one; nothing continues once the session is gone.

#include "core/models/media.h"
#include "core/models/ownership_token.h"
#include "core/services/playback/playback_failure.h"
#include "core/services/playback/player_resume.h"
#include "core/services/playback/stream_fallbacks.h"
#include "core/util/async.h"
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
class PlaybackErrorGate;
class PlaybackUrls;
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
    // Opened from the live screen: where the channel shown last goes, and the preview's engine.
    std::shared_ptr<LiveTvReturn> liveReturn;
};

struct PlayerSessionServices {
    LibraryFacade& library;
    PlaybackUrls& playback;
    const SettingsController& settings;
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
};

// The number of player sessions that exist; never below 0.
int openPlayerCount();

QString playbackErrorMessage(PlaybackErrorCategory category, const AppLocalizations& l10n);

class PlayerSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player's page")
    Q_PROPERTY(QString title READ title CONSTANT)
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
    void onPosition(double seconds);
    // `played`: the stream had played (spent reconnects), so no open failure is reported.
    void fail(const std::exception_ptr& error, bool videoSurface, bool played = false);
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
    LiveTsFallback liveTs_;
    PlaybackHttpFallback httpFallback_;
    // The current attempt plays a downloaded file.
    bool playsDownload_ = false;
    std::unique_ptr<PeriodicResumeTimer> progressSaves_;
    ResumeSaveTracker saveTracker_;
    OwnershipToken ownershipToken_;
    std::shared_ptr<QPromise<void>> surface_;
    bool surfaceIsReady_ = false;
    bool surfaceIsBroken_ = false;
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
    bool leaving_ = false;
    bool disposed_ = false;
    bool replaced_ = false;
    std::optional<QString> failureMessage_;
    QString attemptScheme_ = QStringLiteral("other");
    double progressSeconds_ = 0;
    std::optional<double> lastProgressPosition_;
};

}  // namespace oxlen
