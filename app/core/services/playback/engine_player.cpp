/*
 * Drives one media engine: property writes and commands go in, events come back and are folded
 * into a state object whose changes are announced by signals. An open waits for the property
 * batches, writes the pause state, sends the load command, fills in the per-file options in the
 * load hook and ends at the file-loaded or end-file event. A serial raised by each open and by
 * disposal lets late answers recognise that they are stale. The engine stands still inside a hook,
 * so each hook has to be continued once.
 */
#include "core/services/playback/engine_player.h"

#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_text.h"
#include "core/services/playback/mpv_engine.h"
#include "core/services/playback/player_http_headers.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

namespace oxlen {

namespace e = engine;

namespace {

// FFmpeg's HTTP options: connect again after a dropped connection, also for streams that cannot
// seek, with at most 5 seconds between attempts.
const EngineProperties kLiveReconnect{
    {e::kStreamLavfO, QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_delay_max=5")}};

// Returns the error instead of throwing it, so that callers can put it into a promise or a failed
// future.
std::exception_ptr engineFailure(const QString& code, const QString& detail = {}, int engineCode = 0) {
    return std::make_exception_ptr(EngineError(code, engineCode, detail));
}

QString defaultCacheDir() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/engine-cache");
}

// The on-disk cache's folder, readable by the user alone.
QString privateCacheDir(const QString& wanted) {
    const QString path = wanted.isEmpty() ? defaultCacheDir() : wanted;
    if (!QDir().mkpath(path)) qCWarning(logPlayback) << "engine cache folder could not be made";
    // The execute bit is what allows entering a folder on Unix; without it the owner could not
    // open files inside.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Runs `fn` with the finished future as soon as the engine answers, on the thread that answers (the
// engine answers on the UI thread), without waiting for another turn of the event loop: the open's
// steps and the load hooks, where the engine waits for the player. `fn` may run inside a call into
// the engine (dispose() fails what is pending), so it checks the player's state first. Nothing runs
// once the player is gone.
template <class T, class F>
void onAnswer(const QFuture<T>& answer, EnginePlayer* player, F&& fn) {
    // then-without-context: a context would post it to a later turn; the guard stands in for one.
    QFuture<T>(answer).then(QtFuture::Launch::Sync, [guard = QPointer<EnginePlayer>(player),
                                                     fn = std::forward<F>(fn)](QFuture<T> done) mutable {
        if (guard) guarded([&] { fn(done); });
    });
}

}  // namespace

// Keeps the engine's order and gives an empty list when no track has that type.
QList<EngineTrack> EnginePlayerState::tracksOf(const QString& type) const {
    QList<EngineTrack> out;
    for (const auto& track : tracks)
        if (track.type == type) out.append(track);
    return out;
}

EngineProperties engineCreationOptions(const EngineCreation& c, const QString& cacheDir) {
    const QString buffer = QString::number(c.bufferBytes);
    // Video stays deselected until enableVideo(), idle keeps the engine alive without a file, and
    // pause holds playback until an open writes its own state. The hidden subtitles still reach
    // the state through the followed text properties.
    EngineProperties options{
        {e::kVid, e::kNo},
        {e::kIdle, e::kYes},
        {e::kPause, e::kYes},
        {e::kKeepOpen, e::kYes},
        {e::kAudioDisplay, e::kNo},
        {e::kNetworkTimeout, QStringLiteral("5")},
        {e::kScale, e::kBilinear},
        {e::kDscale, e::kBilinear},
        {e::kDither, e::kNo},
        {e::kCache, e::kYes},
        {e::kCacheOnDisk, e::kYes},
        {e::kCacheDir, cacheDir},
        {e::kHrSeek, e::kYes},
        {e::kHrSeekFramedrop, e::kNo},
        {e::kCorrectDownscaling, e::kNo},
        {e::kLinearDownscaling, e::kNo},
        {e::kSigmoidUpscaling, e::kNo},
        {e::kHdrComputePeak, e::kNo},
        {e::kSubsFallback, e::kYes},
        {e::kSubsWithMatchingAudio, e::kYes},
        {e::kOsc, e::kNo},
        {e::kOsdLevel, QStringLiteral("0")},
        {e::kYtdl, e::kNo},
        {e::kDemuxerMaxBytes, buffer},
        {e::kDemuxerMaxBackBytes, buffer},
        {e::kVo, c.videoOutput},
        {e::kDemuxerLavfO, demuxerLavfOptions(c.protocolWhitelist)},
        {e::kSubAss, e::kNo},
        {e::kSubVisibility, e::kNo},
        {e::kSecondarySubVisibility, e::kNo},
    };
    if (c.muted) options.append({e::kVolume, QStringLiteral("0")});
    // The constructor sets the list from front to back, so an extra option that repeats a name
    // above comes later and takes its place, the muted volume included.
    options.append(c.extraOptions);
    return options;
}

// Each name here needs its own branch in applyProperty(): a name without one changes no state and
// raises no signal.
const QStringList& followedEngineProperties() {
    static const QStringList names{
        e::kPause,
        e::kTimePos,
        e::kDuration,
        e::kPlaylistPlayingPos,
        e::kVolume,
        e::kSpeed,
        e::kCoreIdle,
        e::kPausedForCache,
        e::kDemuxerCacheTime,
        e::kCacheBufferingState,
        e::kAudioParams,
        e::kAudioBitrate,
        e::kAudioDevice,
        e::kAudioDeviceList,
        e::kVideoParams,
        e::kTrackList,
        e::kEofReached,
        e::kIdleActive,
        e::kSubText,
        e::kSecondarySubText,
    };
    return names;
}

EnginePlayer::EngineFactory EnginePlayer::mpvEngineFactory() {
    return [] { return std::unique_ptr<MediaEngine>(std::make_unique<MpvEngine>()); };
}

EnginePlayer::EnginePlayer(std::unique_ptr<MediaEngine> engine, const EngineCreation& configuration,
                           EngineProperties properties, VideoConfiguration videoConfiguration, QObject* parent)
    : QObject(parent),
      engine_(std::move(engine)),
      videoConfiguration_(videoConfiguration),
      protocolWhitelist_(configuration.protocolWhitelist) {
    // These must go in before initialize(), because libmpv accepts some options only until then.
    for (const auto& [name, value] : engineCreationOptions(configuration, privateCacheDir(configuration.cacheDir))) {
        // An option this engine does not know is skipped.
        engine_->setOption(name, value);
    }
    engine_->requestLogMessages(configuration.logLevel);
    if (!engine_->initialize()) {
        // A throwing constructor never reaches the destructor, so the engine has to be shut down
        // here.
        engine_->shutdown();
        throw EngineError(QStringLiteral("engineUnavailable"), 0, QStringLiteral("initialize"));
    }
    // The handler is in place before the first observe() because libmpv reports a property's
    // current value as soon as it is observed; set later, it could miss those first values.
    engine_->setEventHandler([this](const EngineEvent& event) { onEvent(event); });
    for (const auto& name : followedEngineProperties()) engine_->observe(name);
    // From here on libmpv stops at these two points of every file until onHook() lets it continue.
    engine_->addHook(e::kOnLoad, 50);
    engine_->addHook(e::kOnUnload, 50);
    // Stands until the engine reports its volume.
    state_.volume = configuration.muted ? 0 : 100;
    // Needs the engine in place, since applier() asks it for property access. With no properties,
    // or an engine that is not native, the pointer stays null and open() does not wait for this
    // batch.
    if (!properties.isEmpty()) propertyApplier_ = applier(properties);
}

EnginePlayer::~EnginePlayer() {
    if (!disposed_) dispose();
}

std::unique_ptr<EnginePlayer> EnginePlayer::forDevice(const PlayerEngineConfig& config, EngineFactory factory,
                                                      EngineCreation creation) {
    // Overrides what the caller passed, so no zero volume is written and the state starts at 100.
    creation.muted = false;
    return std::make_unique<EnginePlayer>(factory(), creation, config.properties, config.videoConfiguration);
}

// Gives nothing when the player is disposed or the engine is not native. The returned functions
// check disposal again on each call, because they may be kept longer than the engine runs; they
// capture this player and must not outlive it.
std::optional<EnginePropertyAccess> EnginePlayer::engineProperties() {
    if (disposed_ || !engine_->isNative()) return std::nullopt;
    return EnginePropertyAccess{
        [this](const QString& name) {
            return disposed_ ? failedFuture<QVariant>(engineFailure(QStringLiteral("engineDisposed")))
                             : engine_->getProperty(name);
        },
        [this](const QString& name, const QVariant& value) { return set(name, value); },
    };
}

std::unique_ptr<PlayerEngineApplier> EnginePlayer::applier(const EngineProperties& properties) {
    auto access = engineProperties();
    if (!access) return nullptr;
    return std::make_unique<PlayerEngineApplier>(
        properties, [set = access->set](const QString& name, const QString& value) { return set(name, value); }, this);
}

void EnginePlayer::enableLiveReconnect() {
    // A second call changes nothing. open() looks for this applier only after the first batch is
    // ready, so a call made before that moment still counts for the open under way.
    if (reconnectApplier_ || disposed_) return;
    reconnectApplier_ = applier(kLiveReconnect);
}

// The writes made while playing pass through here, so after disposal they fail with the property's
// name as detail and do not touch the engine.
QFuture<void> EnginePlayer::set(const QString& name, const QVariant& value) {
    if (disposed_) return failedFuture<void>(engineFailure(QStringLiteral("engineDisposed"), name));
    return engine_->setProperty(name, value);
}

QFuture<void> EnginePlayer::open(const PlayerMedia& media, bool play) {
    if (disposed_) return failedFuture<void>(engineFailure(QStringLiteral("engineDisposed")));
    // An open still under way fails as cancelled; the new serial below then stops the steps it has
    // left.
    finishOpen(engineFailure(QStringLiteral("engineOpenCancelled")));
    // Kept for the player's life: messages about an earlier file may still come.
    for (const QString& secret : media.secrets)
        if (!secret.isEmpty() && !secrets_.contains(secret)) secrets_.append(secret);
    // If open 1 still waits for its properties when open 2 arrives, its continuation finds 1
    // against a current serial of 2 and returns, so its file is never requested.
    const quint64 serial = ++openSerial_;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The -1 means that the playlist entry is not known yet; the reply to the load command fills
    // it in.
    pendingOpen_ = PendingOpen{serial, promise, -1, play};
    QFuture<void> opened = promise->future();

    // The first request of the stream must already carry the construction properties and the
    // reconnect options, so the open waits for both batches.
    const QFuture<void> first = propertyApplier_ ? propertyApplier_->ready() : QtFuture::makeReadyFuture();
    thenOn(first, this, [this, serial, media, play](QFuture<void>) {
        if (serial != openSerial_ || disposed_) return;
        // Read only now, after the first wait, so a reconnect applier made in the meantime is
        // waited for as well.
        const QFuture<void> second = reconnectApplier_ ? reconnectApplier_->ready() : QtFuture::makeReadyFuture();
        thenOn(second, this, [this, serial, media, play](QFuture<void>) {
            if (serial != openSerial_ || disposed_) return;
            startOpen(serial, media, play);
        });
    });
    return opened;
}

void EnginePlayer::startOpen(quint64 serial, const PlayerMedia& media, bool play) {
    // Async calls may be reordered: "loadfile" goes only once "pause" is set; the headers and the
    // start position are set in the load hook, never beside "loadfile".
    onAnswer(set(e::kPause, !play), this, [this, serial, media](QFuture<void> paused) {
        if (serial != openSerial_ || disposed_) return;
        try {
            // Rethrows a refusal, which is only logged: the file is loaded all the same.
            paused.waitForFinished();
        } catch (...) {
            qCDebug(logPlayback) << "engine refused the pause state before opening";
        }
        // Must be set before the command goes out, because the load hook reads it and may run
        // before the command is answered.
        loading_ = media;
        qCDebug(logPlayback).noquote() << "opening" << masked(media.url);
        thenOn(engine_->command({e::kLoadfile, media.url, e::kReplace}), this, [this, serial](QFuture<QVariant> done) {
            // The file can finish loading before this reply arrives; the open is then complete and
            // there is nothing left to fill in.
            if (serial != openSerial_ || !pendingOpen_ || pendingOpen_->serial != serial) return;
            try {
                const QVariant reply = done.result();
                // A reply without an entry id leaves -1, and the events then match the open
                // whatever entry they name.
                pendingOpen_->entryId = reply.toMap().value(QStringLiteral("playlist_entry_id"), -1).toLongLong();
            } catch (const EngineError& error) {
                finishOpen(
                    engineFailure(QStringLiteral("engineOpenFailed"), masked(error.detail()), error.engineCode()));
            } catch (...) {
                finishOpen(engineFailure(QStringLiteral("engineOpenFailed")));
            }
        });
    });
}

// An empty error means success. The pending open is removed before its promise ends, because a
// continuation may run at once and start another open, which a later reset would wipe out.
void EnginePlayer::finishOpen(std::exception_ptr error) {
    if (!pendingOpen_) return;
    auto promise = pendingOpen_->promise;
    pendingOpen_.reset();
    if (error) promise->setException(error);
    promise->finish();
}

QFuture<void> EnginePlayer::play() {
    return set(e::kPause, false);
}
QFuture<void> EnginePlayer::pause() {
    return set(e::kPause, true);
}
QFuture<void> EnginePlayer::playOrPause() {
    // Flips the value last reported by the engine, not one that was written and is still
    // unconfirmed.
    return set(e::kPause, !state_.paused);
}

QFuture<void> EnginePlayer::stop() {
    if (disposed_) return failedFuture<void>(engineFailure(QStringLiteral("engineDisposed"), e::kStop));
    // waitForFinished() does not block on a finished future; it rethrows a failure, which passes
    // it to the returned future while the reply's value is dropped.
    return thenOn(engine_->command({e::kStop}), this, [](QFuture<QVariant> done) { done.waitForFinished(); });
}

// Both writes go out at once. Returning the subtitle future from the continuation makes the result
// wait for both answers; a refused audio write is rethrown first and becomes the result.
QFuture<void> EnginePlayer::selectAutomaticTracks() {
    QFuture<void> audio = set(e::kAid, e::kAuto);
    QFuture<void> subtitles = set(e::kSid, e::kAuto);
    return thenOn(audio, this, [subtitles](QFuture<void> done) {
        done.waitForFinished();
        return subtitles;
    });
}

QFuture<void> EnginePlayer::seek(double seconds) {
    if (disposed_) return failedFuture<void>(engineFailure(QStringLiteral("engineDisposed"), e::kSeek));
    // libmpv counts a negative absolute time from the end of the file, so -3 would land three
    // seconds before the end; it becomes 0 here.
    return thenOn(engine_->command({e::kSeek, std::max(0.0, seconds), e::kAbsoluteExact}), this,
                  [](QFuture<QVariant> done) { done.waitForFinished(); });
}

QFuture<void> EnginePlayer::setRate(double rate) {
    return set(e::kSpeed, rate);
}
QFuture<void> EnginePlayer::setVolume(double percent) {
    // Only the lower end is limited here; 100 is the unchanged loudness.
    return set(e::kVolume, std::max(0.0, percent));
}

// The id is that of an audio entry in the track list; without one, "no" switches the sound track
// off.
QFuture<void> EnginePlayer::setAudioTrack(std::optional<qint64> id) {
    return set(e::kAid, id ? QVariant(qlonglong(*id)) : QVariant(e::kNo));
}

QFuture<void> EnginePlayer::setSubtitleTrack(std::optional<qint64> id) {
    return set(e::kSid, id ? QVariant(qlonglong(*id)) : QVariant(e::kNo));
}

// Chooses where frames are drawn and how they are decoded. It selects no track, so no picture
// appears before enableVideo().
void EnginePlayer::attachVideoOutput() {
    if (disposed_) return;
    set(e::kVo, e::kLibmpv);
    set(e::kHwdec, videoConfiguration_.hardwareAcceleration ? e::kAuto : e::kNo);
}

void EnginePlayer::enableVideo() {
    if (disposed_) return;
    // A later surface (a new video view after an earlier one went) finds the track given up with
    // the earlier surface: the same value again would not select it anew.
    if (videoEnabled_) set(e::kVid, e::kNo);
    // Stays set from the first call on, so each later call switches the track off and on again.
    videoEnabled_ = true;
    set(e::kVid, e::kAuto);
}

EngineRenderer* EnginePlayer::renderer() {
    return disposed_ ? nullptr : engine_->renderer();
}

// A repeated call returns the future of the first shutdown. The pending open fails here, so its
// caller is not left waiting.
QFuture<void> EnginePlayer::dispose() {
    if (disposed_) return disposeFuture_;
    // Set before anything else, because the steps below can run continuations at once, and those
    // look at this flag and at the serial.
    disposed_ = true;
    ++openSerial_;
    if (propertyApplier_) propertyApplier_->dispose();
    if (reconnectApplier_) reconnectApplier_->dispose();
    finishOpen(engineFailure(QStringLiteral("engineDisposed")));
    // The handler captures this player, so it is taken away before the engine winds down.
    engine_->setEventHandler(nullptr);
    disposeFuture_ = engine_->shutdown();
    // Sent once the shutdown has been requested; its end is told by the returned future alone.
    Q_EMIT disposed();
    return disposeFuture_;
}

void EnginePlayer::onEvent(const EngineEvent& event) {
    if (disposed_) return;
    switch (event.type) {
        case EngineEvent::Type::propertyChange: applyProperty(event.name, event.value); break;
        case EngineEvent::Type::hook: onHook(event); break;
        case EngineEvent::Type::log: {
            // The log names the message's level and source only: even masked, an engine text
            // tells the stream's server and path.
            qCWarning(logPlayback).noquote() << "engine" << event.level << event.name;
            const QString text = masked(event.text);
            Q_EMIT engineMessage(event.level, text);
            Q_EMIT engineMessageFrom(event.level, event.name, text);
            break;
        }
        // Remembered because the file-loaded branch compares this entry with the one the open
        // waits for.
        case EngineEvent::Type::startFile: currentEntry_ = event.entryId; break;
        case EngineEvent::Type::fileLoaded:
            // With entry 7 expected, the loading of entry 6 leaves the open pending, though the
            // signal below still goes out. An unknown entry accepts whichever file loads.
            if (pendingOpen_ && (pendingOpen_->entryId < 0 || pendingOpen_->entryId == currentEntry_)) {
                // A file kept open at its end pauses again when told to play before the next one
                // replaced it: the new file is told once more.
                if (pendingOpen_->play && state_.paused) onAnswer(set(e::kPause, false), this, [](QFuture<void>) {});
                finishOpen(nullptr);
            }
            Q_EMIT fileLoaded();
            break;
        case EngineEvent::Type::endFile:
            if (pendingOpen_ && (pendingOpen_->entryId < 0 || pendingOpen_->entryId == event.entryId)) {
                if (event.endReason == EngineEndReason::error) {
                    finishOpen(engineFailure(QStringLiteral("engineOpenFailed"), masked(event.text), event.error));
                } else if (event.endReason == EngineEndReason::redirect) {
                    // The entries of a playlist have ids of their own, so the old id would never
                    // match; with -1 the first of them to load completes the open.
                    pendingOpen_->entryId = -1;  // the playlist's entries follow
                } else if (pendingOpen_->entryId >= 0) {
                    // Only a known entry counts as cancelled. While the id is unknown, the file
                    // that ended may be the earlier one making room for this open.
                    finishOpen(engineFailure(QStringLiteral("engineOpenCancelled")));
                }
            }
            Q_EMIT fileEnded(event.endReason, masked(event.text));
            break;
        case EngineEvent::Type::playbackRestart: Q_EMIT playbackRestarted(); break;
        case EngineEvent::Type::shutdown: break;
    }
}

QString EnginePlayer::masked(const QString& text) const {
    // Uses the secrets of every open so far, not just those of the current file.
    return maskEngineText(text, secrets_);
}

void EnginePlayer::onHook(const EngineEvent& event) {
    EngineProperties unused;
    QList<QPair<QString, QVariant>> writes;
    if (event.name == e::kOnLoad && loading_) {
        const PlayerMedia& media = *loading_;
        // Written even when there are no headers, which sets the option to an empty list for this
        // file.
        writes.append({e::kHttpHeaderFields, QVariant(engineHeaderFields(media.headers))});
        // Seconds with three decimals: 12.5 becomes "12.500". Without a start position, "none"
        // clears the option.
        writes.append({e::kStart, media.startSeconds ? QString::number(*media.startSeconds, 'f', 3) : e::kNone});
        // Streams from the network never get to read local files, whatever their playlist names.
        const QString whitelist = isLocalMedia(media.url) ? protocolWhitelist_ : kNetworkProtocolWhitelist;
        // Replaces the value given at creation for each file anew, so a local file after a network
        // stream gets the configured list back.
        writes.append({e::kDemuxerLavfO, demuxerLavfOptions(whitelist)});
    } else if (event.name == e::kOnUnload) {
        // Clears what belonged to the closing file, so that its headers and positions do not carry
        // over to the next one.
        writes.append({e::kHttpHeaderFields, QVariant(QStringList())});
        writes.append({e::kStart, e::kNone});
        writes.append({e::kEnd, e::kNone});
    }
    // The engine waits in the hook until every write has been answered.
    const quint64 hookId = event.hookId;
    // Counts all writes before the first is sent, since an answer may come at once. With three
    // writes it goes 3, 2, 1, 0 and the last answer continues the hook; counted while sending, a
    // quick first answer would reach 0 too early.
    auto left = std::make_shared<qsizetype>(writes.size());
    if (writes.isEmpty()) {
        // With nothing to write no answer would ever come, so the hook is continued directly.
        engine_->continueHook(hookId);
        return;
    }
    for (const auto& [name, value] : writes) {
        onAnswer(set(name, value), this, [this, left, hookId, name = name](QFuture<void> done) {
            // A write that the dispose failed was not refused, and the engine has ended.
            if (disposed_) return;
            try {
                // A refused write is logged and still counted below; otherwise the engine would
                // stay in the hook for good.
                done.waitForFinished();
            } catch (...) {
                qCWarning(logPlayback) << "engine refused" << name << "while loading";
            }
            if (--*left == 0) engine_->continueHook(hookId);
        });
    }
}

// Stores the value first and signals afterwards, so receivers find the new state. A property
// without a value arrives as an invalid variant, which most conversions turn into 0, false or
// empty.
void EnginePlayer::applyProperty(const QString& name, const QVariant& value) {
    auto& s = state_;
    if (name == e::kPause) {
        s.paused = value.toBool();
    } else if (name == e::kTimePos) {
        s.position = value.toDouble();
    } else if (name == e::kDuration) {
        s.duration = value.toDouble();
    } else if (name == e::kPlaylistPlayingPos) {
        // 0 is the first playlist entry, so "nothing playing" needs a value of its own.
        s.playlistPosition = value.isValid() ? value.toLongLong() : -1;
    } else if (name == e::kVolume) {
        s.volume = value.toDouble();
    } else if (name == e::kSpeed) {
        // A missing speed counts as normal speed; the plain conversion would give 0.
        s.rate = value.isValid() ? value.toDouble() : 1.0;
    } else if (name == e::kCoreIdle) {
        s.coreIdle = value.toBool();
    } else if (name == e::kPausedForCache) {
        s.pausedForCache = value.toBool();
    } else if (name == e::kDemuxerCacheTime) {
        s.cacheSeconds = value.toDouble();
    } else if (name == e::kCacheBufferingState) {
        s.bufferingPercent = value.toInt();
    } else if (name == e::kAudioParams) {
        s.audioParams = value.toMap();
    } else if (name == e::kAudioBitrate) {
        s.audioBitrate = value.toDouble();
    } else if (name == e::kAudioDevice) {
        s.audioDevice = value.toString();
    } else if (name == e::kAudioDeviceList) {
        s.audioDevices = value.toList();
    } else if (name == e::kVideoParams) {
        s.videoParams = value.toMap();
    } else if (name == e::kTrackList) {
        // The engine reports the whole list on each change, so the old one is dropped, not merged.
        s.tracks.clear();
        for (const QVariant& entry : value.toList()) {
            const QVariantMap m = entry.toMap();
            s.tracks.append(EngineTrack{m.value(e::kTrackId).toLongLong(), m.value(e::kTrackType).toString(),
                                        m.value(e::kTrackTitle).toString(), m.value(e::kTrackLang).toString(),
                                        m.value(e::kTrackCodec).toString(), m.value(e::kTrackSelected).toBool()});
        }
    } else if (name == e::kEofReached) {
        s.completed = value.toBool();
        // Runs after the flag is set, because the late answer is used only while the file still
        // counts as completed.
        if (s.completed) readPositionAtEnd();
    } else if (name == e::kIdleActive) {
        s.idle = value.toBool();
    } else if (name == e::kSubText) {
        s.subtitleText = value.toString();
    } else if (name == e::kSecondarySubText) {
        s.secondarySubtitleText = value.toString();
    } else {
        return;
    }
    Q_EMIT propertyChanged(name);
}

// The engine may reach the end before it reports the last position (a fast rate, a busy machine):
// the position is read once more, so that an ended file shows where it ended.
void EnginePlayer::readPositionAtEnd() {
    // Remembered so that an answer arriving after another open is not taken for the new file's
    // position.
    const quint64 serial = openSerial_;
    QFuture<QVariant> read;
    try {
        read = engine_->getProperty(e::kTimePos);
    } catch (...) {
        return;
    }
    thenOn(read, this, [this, serial](QFuture<QVariant> done) {
        QVariant position;
        try {
            position = done.result();
        } catch (...) {
            return;
        }
        // A seek back clears the completed flag, and the old end position must then not overwrite
        // the new one.
        if (disposed_ || serial != openSerial_ || !state_.completed || !position.isValid()) return;
        // If 59.8 was reported last and 60.0 is read now, the new value takes the usual path and
        // is signalled; an equal one causes no second signal.
        if (position.toDouble() != state_.position) applyProperty(e::kTimePos, position);
    });
}

QFuture<void> releasePlayer(EnginePlayer& player, QObject* video) {
    (void)video;
    // Ends the engine and leaves the player object to its owner, who can wait on the returned
    // future.
    return player.dispose();
}

}  // namespace oxlen

#include "moc_engine_player.cpp"
