#include "features/tv/engine_preview_spare.h"

#include "core/services/playback/engine_player.h"
#include "core/services/playback/playback_failure.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"
#include "features/player/video_item.h"

#include <QCoreApplication>

namespace oxlen {

EnginePreviewSpare::EnginePreviewSpare(Timers& timers, Make make) : make_(std::move(make)), delay_(timers.oneShot()) {}

EnginePreviewSpare::~EnginePreviewSpare() {
    delay_->disarm();
    release();
}

void EnginePreviewSpare::prepareBeside(QQuickItem* shown) {
    beside_ = shown;
    box_ = shown ? shown->parentItem() : nullptr;
    if (player_ || delay_->isArmed() || !make_) return;
    delay_->arm(kPrepareDelayMs, [this] { makeSpare(); });
}

std::optional<EnginePreviewSpare::Parts> EnginePreviewSpare::take() {
    delay_->disarm();
    if (!player_) return std::nullopt;
    // Out of its window the item has lost its render context, for good.
    if (player_->isDisposed() || !video_->window()) {
        release();
        return std::nullopt;
    }
    video_->setObjectName(QString());
    video_->setZ(0);
    return Parts{std::move(player_), std::move(video_)};
}

void EnginePreviewSpare::makeSpare() {
    // Only while the preview still shows in its box (not handed to a player meanwhile).
    QQuickItem* box = beside_ ? beside_->parentItem() : nullptr;
    if (!box || box != box_ || !box->window()) return;
    try {
        player_ = make_();
        video_ = std::make_unique<VideoItem>(*player_);
    } catch (...) {
        qCDebug(logPlayback) << "no preview engine made ahead:" << shortErrorTypeName(std::current_exception());
        release();
        return;
    }
    video_->setObjectName(QStringLiteral("tv-live-preview-spare"));
    // Drawn (so its render context is made) but hidden under the playing preview.
    video_->setParentItem(box);
    video_->setZ(beside_->z() - 1);
    video_->setSize(QSizeF(1, 1));
}

void EnginePreviewSpare::release() {
    std::unique_ptr<VideoItem> video = std::move(video_);
    if (!player_) return;
    // As a preview ends: the item lets go of the render state first; both go once the engine has.
    EnginePlayer* player = player_.release();
    VideoItem* item = video.release();
    const QFuture<void> released = releasePlayer(*player, item);
    thenOn(released, QCoreApplication::instance(), [player, item](QFuture<void>) {
        delete item;
        player->deleteLater();
    });
}

}  // namespace oxlen
