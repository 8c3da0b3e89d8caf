#include "features/tv/engine_preview_session.h"

#include "core/services/playback/media_engine.h"
#include "core/services/playback/player_engine_config.h"
#include "core/util/async.h"
#include "features/player/video_item.h"

#include <QCoreApplication>

namespace oxlen {

namespace {
EngineCreation mutedCreation(EngineCreation creation) {
    creation.muted = true;
    return creation;
}
}  // namespace

EnginePreviewSession::EnginePreviewSession(Timers& timers, EnginePlayer::EngineFactory factory, EngineCreation creation)
    : timers_(timers) {
    const PlayerEngineConfig config = PlayerEngineConfig::forDevice(false);
    handover_ = !config.surfaceVideo;
    player_ = std::make_unique<EnginePlayer>(factory(), mutedCreation(std::move(creation)), config.previewProperties,
                                             VideoConfiguration{});
    video_ = std::make_unique<VideoItem>(*player_);
    video_->setObjectName(QStringLiteral("tv-live-preview-video"));
}

EnginePreviewSession::~EnginePreviewSession() {
    *alive_ = false;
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
                      if (!*alive || disposed_)
                          return failedFuture<void>(
                              std::make_exception_ptr(EngineError(QStringLiteral("engineDisposed"), 0, {})));
                      return player_->open(PlayerMedia{url, headers, std::nullopt, {}});
                  });
}

QFuture<void> EnginePreviewSession::setMuted(bool muted) {
    if (disposed_) return doneFuture();
    return player_->setVolume(muted ? 0 : 100);
}

QFuture<void> EnginePreviewSession::dispose() {
    if (disposed_) return disposal_;
    disposed_ = true;
    // The item lets go of the render state first; it and the player go once the engine has ended.
    EnginePlayer* player = player_.release();
    VideoItem* video = video_.release();
    const QFuture<void> released = releasePlayer(*player, video);
    disposal_ = thenOn(released, QCoreApplication::instance(), [player, video](QFuture<void>) {
        delete video;
        player->deleteLater();
    });
    return disposal_;
}

bool EnginePreviewSession::canHandOver() const {
    if (!handover_ || disposed_ || !player_) return false;
    const auto& state = player_->state();
    return !state.paused && !state.completed && !state.idle;
}

TvPreviewSessionFactory enginePreviewSessionFactory(Timers& timers, EnginePlayer::EngineFactory factory,
                                                    EngineCreation creation) {
    return
        [&timers, factory = std::move(factory), creation = std::move(creation)]() -> std::shared_ptr<TvPreviewSession> {
            return std::make_shared<EnginePreviewSession>(timers, factory, creation);
        };
}

}  // namespace oxlen
