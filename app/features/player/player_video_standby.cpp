#include "features/player/player_video_standby.h"

#include "core/services/playback/engine_player.h"
#include "core/util/guarded.h"
#include "features/player/player_engine_spare.h"
#include "features/player/player_pages.h"
#include "features/player/video_item.h"

namespace oxlen {

namespace {
const QString kPreparedName = QStringLiteral("player-video-prepared");
}  // namespace

PlayerVideoStandby::PlayerVideoStandby(QQuickItem* parent) : QQuickItem(parent) {
    setObjectName(QStringLiteral("player-video-standby"));
}

PlayerVideoStandby::~PlayerVideoStandby() {
    if (pages_) pages_->engineSpare().setPrepared(nullptr);
}

void PlayerVideoStandby::setPages(PlayerPages* pages) {
    if (pages_ == pages) return;
    if (pages_) pages_->engineSpare().setPrepared(nullptr);
    pages_ = pages;
    if (pages_)
        pages_->engineSpare().setPrepared(
            [this](EnginePlayer& engine) { prepare(engine); },
            [this](EnginePlayer& engine) { return preparedVideoReady(engine, window()); });
    Q_EMIT pagesChanged();
}

void PlayerVideoStandby::prepare(EnginePlayer& engine) {
    if (engine.findChild<VideoItem*>(kPreparedName, Qt::FindDirectChildrenOnly)) return;
    // The engine owns the item (it goes with the engine when no player takes it); the standby only
    // shows it. One pixel, under the window's content: it is drawn, so its render context is made.
    VideoItem* item = fullPlayerVideo(engine).release();
    item->setObjectName(kPreparedName);
    item->setParent(&engine);
    item->setParentItem(this);
    item->setSize(QSizeF(1, 1));
}

bool preparedVideoReady(EnginePlayer& engine, QQuickWindow* window) {
    auto* item = engine.findChild<VideoItem*>(kPreparedName, Qt::FindDirectChildrenOnly);
    return item && window && item->window() == window && item->rendererAttached();
}

std::unique_ptr<VideoItem> takePreparedVideo(EnginePlayer& engine, QQuickWindow* window) {
    auto* item = engine.findChild<VideoItem*>(kPreparedName, Qt::FindDirectChildrenOnly);
    if (!item) return nullptr;
    std::unique_ptr<VideoItem> taken(item);
    taken->setParent(nullptr);
    taken->setObjectName(QString());
    // Out of its window the item has lost its renderer with the render state: a new item draws.
    if (!taken->window() || (window && taken->window() != window)) return nullptr;
    return taken;
}

}  // namespace oxlen

#include "moc_player_video_standby.cpp"
