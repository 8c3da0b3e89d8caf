/*
 * Runs one preview from a player and a video item that are either taken together from the spare or
 * made here. Opening waits for the item's surface, starts the media and, once that succeeds, asks
 * the spare to prepare the next pair. Disposal takes both objects out of the session and deletes
 * them after the engine's release, which may be later than the session's own end; continuations
 * therefore check a shared alive flag before they touch the session.
 */
#include "features/tv/engine_preview_session.h"

#include "core/services/playback/media_engine.h"
#include "core/services/playback/player_engine_config.h"
#include "core/util/async.h"
#include "features/player/video_item.h"
#include "features/tv/engine_preview_spare.h"

#include <QCoreApplication>

namespace oxlen {

namespace {
// Taken by value: the caller's creation keeps its own muted setting.
EngineCreation mutedCreation(EngineCreation creation) {
    creation.muted = true;
    return creation;
}
}  // namespace

std::unique_ptr<EnginePlayer> makePreviewPlayer(const EnginePlayer::EngineFactory& factory,
                                                const EngineCreation& creation) {
    const PlayerEngineConfig config = PlayerEngineConfig::forDevice(false);
    return std::make_unique<EnginePlayer>(factory(), mutedCreation(creation), config.previewProperties,
                                          VideoConfiguration{});
}

EnginePreviewSession::EnginePreviewSession(Timers& timers, EnginePlayer::EngineFactory factory, EngineCreation creation,
                                           std::shared_ptr<EnginePreviewSpare> spare)
    : timers_(timers), spare_(spare) {
    handover_ = !PlayerEngineConfig::forDevice(false).surfaceVideo;
    if (spare) {
        if (std::optional<EnginePreviewSpare::Parts> parts = spare->take()) {
            player_ = std::move(parts->player);
            video_ = std::move(parts->video);
        }
    }
    // The item is built on the player, so the player comes first; a pair from the spare skips
    // this.
    if (!player_) {
        player_ = makePreviewPlayer(factory, creation);
        video_ = std::make_unique<VideoItem>(*player_);
    }
    video_->setObjectName(QStringLiteral("tv-live-preview-video"));
}

EnginePreviewSession::~EnginePreviewSession() {
    *alive_ = false;
    // An owner that has already disposed the session has nothing more to release here.
    if (!disposed_) dispose();
}

QObject* EnginePreviewSession::videoView() const {
    return video_.get();
}

QFuture<void> EnginePreviewSession::open(const QString& url, const MediaHeaders& headers) {
    if (disposed_)
        return failedFuture<void>(std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {})));
    return thenOn(waitForVideoSurface(*video_, timers_, kSurfaceWaitMs), player_.get(),
                  [this, url, headers, alive = alive_](QFuture<void> ready) -> QFuture<void> {
                      ready.waitForFinished();  // a late or gone surface fails the open
                      // The alive flag is tested first, through the captured copy: disposed_ is a
                      // member and cannot be read once the session is gone. This covers a disposal
                      // during the surface wait.
                      if (!*alive || disposed_)
                          return failedFuture<void>(
                              std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {})));
                      QFuture<void> opened = player_->open(PlayerMedia{url, headers, std::nullopt, {}});
                      // Playing, the preview has the next one's engine and item made beside it.
                      thenOn(opened, player_.get(), [this, alive](QFuture<void> done) {
                          try {
                              done.waitForFinished();
                          } catch (...) {
                              // A failed open prepares no spare; the caller sees the failure
                              // through the future returned below.
                              return;
                          }
                          if (!*alive || disposed_) return;
                          // The session holds the spare weakly, so a preview still playing does
                          // not keep it alive after the factory has gone.
                          if (auto spare = spare_.lock()) spare->prepareBeside(video_.get());
                      });
                      // The open itself is returned, not the continuation, so making the spare
                      // neither delays nor alters the caller's result.
                      return opened;
                  });
}

QFuture<void> EnginePreviewSession::setMuted(bool muted) {
    if (disposed_) return doneFuture();
    return player_->setVolume(muted ? 0 : 100);
}

QFuture<void> EnginePreviewSession::dispose() {
    // A repeated call gets the same future, so the release is started once.
    if (disposed_) return disposal_;
    disposed_ = true;
    // The item lets go of the render state first; it and the player go once the engine has ended.
    EnginePlayer* player = player_.release();
    VideoItem* video = video_.release();
    const QFuture<void> released = releasePlayer(*player, video);
    // Raw pointers are captured instead of the session, and the application is the context,
    // because the session may be destroyed before the engine has ended. The item, which was built
    // on the player, is deleted before it.
    disposal_ = thenOn(released, QCoreApplication::instance(), [player, video](QFuture<void>) {
        delete video;
        player->deleteLater();
    });
    return disposal_;
}

bool EnginePreviewSession::canHandOver() const {
    // player_ is empty after dispose(), so this test has to precede the state read.
    if (!handover_ || disposed_ || !player_) return false;
    const auto& state = player_->state();
    return !state.paused && !state.completed && !state.idle;
}

TvPreviewSessionFactory enginePreviewSessionFactory(Timers& timers, EnginePlayer::EngineFactory factory,
                                                    EngineCreation creation) {
    auto spare = std::make_shared<EnginePreviewSpare>(
        timers, [factory, creation] { return makePreviewPlayer(factory, creation); });
    // The returned factory owns the spare shared by its sessions. The timers are captured by
    // reference and must outlive the factory.
    return [&timers, factory = std::move(factory), creation = std::move(creation),
            spare]() -> std::shared_ptr<TvPreviewSession> {
        return std::make_shared<EnginePreviewSession>(timers, factory, creation, spare);
    };
}

}  // namespace oxlen
