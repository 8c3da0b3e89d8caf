#pragma once

// One media player over one engine: created with the player's options, opens a URL or file with
// its request headers and start position, follows the engine's properties into its state, takes
// the controls, and ends with dispose(). UI thread only.

#include "core/models/media.h"
#include "core/services/playback/media_engine.h"
#include "core/services/playback/player_engine_applier.h"
#include "core/services/playback/player_engine_config.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

// What the engine opens: a URL or file path, the request headers in order, a start position.
struct PlayerMedia {
    QString url;
    MediaHeaders headers;
    std::optional<double> startSeconds;
    // What the playing source holds (user name, password, MAC, token): no text of the engine
    // leaves the player with one of them in it.
    QStringList secrets;
};

struct EngineTrack {
    qint64 id = 0;
    QString type;  // "audio", "video", "sub"
    QString title;
    QString language;
    QString codec;
    bool selected = false;
};

// The followed properties as the player last saw them.
struct EnginePlayerState {
    bool paused = true;
    double position = 0;
    double duration = 0;
    qint64 playlistPosition = -1;
    double volume = 100;
    double rate = 1;
    bool coreIdle = true;
    bool pausedForCache = false;
    double cacheSeconds = 0;
    int bufferingPercent = 0;
    QVariantMap audioParams;
    double audioBitrate = 0;
    QString audioDevice;
    QVariantList audioDevices;
    QVariantMap videoParams;
    QList<EngineTrack> tracks;
    bool completed = false;  // eof-reached
    bool idle = true;
    QString subtitleText;
    QString secondarySubtitleText;

    QList<EngineTrack> tracksOf(const QString& type) const;
};

// The engine's property getter and setter, for callers that tune the native engine.
struct EnginePropertyAccess {
    std::function<QFuture<QVariant>(const QString& name)> get;
    std::function<QFuture<void>(const QString& name, const QVariant& value)> set;
};

// The engine options every player is created with, in the order they are set.
EngineProperties engineCreationOptions(const EngineCreation& configuration, const QString& cacheDir);
// The followed properties.
const QStringList& followedEngineProperties();

class EnginePlayer : public QObject {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::unique_ptr<MediaEngine>()>;
    static EngineFactory mpvEngineFactory();

    // Creates the engine with the options; throws EngineError "engineUnavailable" when it cannot
    // start. A non-empty `properties` map is applied in the background before the first open.
    EnginePlayer(std::unique_ptr<MediaEngine> engine, const EngineCreation& configuration,
                 EngineProperties properties = {}, VideoConfiguration videoConfiguration = {},
                 QObject* parent = nullptr);
    ~EnginePlayer() override;

    // The full player's engine: not muted, with the configuration's properties and video view.
    static std::unique_ptr<EnginePlayer> forDevice(const PlayerEngineConfig& config,
                                                   EngineFactory factory = mpvEngineFactory(),
                                                   EngineCreation creation = {});

    const VideoConfiguration& videoConfiguration() const { return videoConfiguration_; }
    // None when the engine is not the native player (or is gone): callers then skip their tuning.
    std::optional<EnginePropertyAccess> engineProperties();
    // Live streams reconnect on their own; a second call does nothing.
    void enableLiveReconnect();

    // Waits for the construction properties and the reconnect options, then opens the media.
    // Completes once the engine has loaded it; fails with the engine's error.
    QFuture<void> open(const PlayerMedia& media, bool play = true);
    QFuture<void> play();
    QFuture<void> pause();
    QFuture<void> playOrPause();
    // Stops the file: the stream closes, the engine stays.
    QFuture<void> stop();
    // The audio and subtitle tracks back to the engine's own choice.
    QFuture<void> selectAutomaticTracks();
    QFuture<void> seek(double seconds);
    QFuture<void> setRate(double rate);
    QFuture<void> setVolume(double percent);
    // None switches the track off.
    QFuture<void> setAudioTrack(std::optional<qint64> id);
    QFuture<void> setSubtitleTrack(std::optional<qint64> id);

    // The video view's side: frames go through the render interface from now on.
    void attachVideoOutput();
    // Called once a view's render context exists: video decoding starts (again, for a later view).
    void enableVideo();
    EngineRenderer* renderer();

    const EnginePlayerState& state() const { return state_; }
    bool isDisposed() const { return disposed_; }
    // Stops both appliers, then ends the engine.
    QFuture<void> dispose();

    PlayerEngineApplier* propertyApplier() const { return propertyApplier_.get(); }
    PlayerEngineApplier* reconnectApplier() const { return reconnectApplier_.get(); }

Q_SIGNALS:
    void propertyChanged(const QString& name);
    // Engine messages at the requested level; this, the end's error text and an open's error
    // detail carry no address part, MAC or secret of the opened media.
    void engineMessage(const QString& level, const QString& text);
    // The same with the engine's part that said it ("ao/alsa", "stream", "ffmpeg", ...).
    void engineMessageFrom(const QString& level, const QString& source, const QString& text);
    void fileLoaded();
    void fileEnded(oxlen::EngineEndReason reason, const QString& error);
    void playbackRestarted();
    void disposed();

private:
    struct PendingOpen {
        quint64 serial = 0;
        std::shared_ptr<QPromise<void>> promise;
        qint64 entryId = -1;
        bool play = true;
    };

    std::unique_ptr<PlayerEngineApplier> applier(const EngineProperties& properties);
    QFuture<void> set(const QString& name, const QVariant& value);
    void startOpen(quint64 serial, const PlayerMedia& media, bool play);
    void finishOpen(std::exception_ptr error);
    void onEvent(const EngineEvent& event);
    void onHook(const EngineEvent& event);
    void applyProperty(const QString& name, const QVariant& value);
    void readPositionAtEnd();
    // An engine text as it may leave the player: addresses, MACs and the sources' secrets masked.
    QString masked(const QString& text) const;

    std::unique_ptr<MediaEngine> engine_;
    VideoConfiguration videoConfiguration_;
    QString protocolWhitelist_;
    std::unique_ptr<PlayerEngineApplier> propertyApplier_;
    std::unique_ptr<PlayerEngineApplier> reconnectApplier_;
    EnginePlayerState state_;
    std::optional<PendingOpen> pendingOpen_;
    std::optional<PlayerMedia> loading_;
    QStringList secrets_;  // of every media opened
    qint64 currentEntry_ = -1;
    quint64 openSerial_ = 0;
    bool disposed_ = false;
    bool videoEnabled_ = false;
    QFuture<void> disposeFuture_;
};

// Releases a player its caller owns; the video view needs no release of its own.
QFuture<void> releasePlayer(EnginePlayer& player, QObject* video = nullptr);

}  // namespace oxlen
