#pragma once

// Where the next player's video item waits: the spare engine's item is made here as soon as the
// spare is, so its render context exists (made on the window's render thread) before a player
// asks. The item sits under everything at one pixel and belongs to its engine until the player
// page that plays the engine takes it (takePreparedVideo).

#include "features/player/player_pages.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

#include <memory>

namespace oxlen {

class EnginePlayer;
class VideoItem;

class PlayerVideoStandby : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(oxlen::PlayerPages* pages READ pages WRITE setPages NOTIFY pagesChanged)
public:
    explicit PlayerVideoStandby(QQuickItem* parent = nullptr);
    ~PlayerVideoStandby() override;

    PlayerPages* pages() const { return pages_; }
    void setPages(PlayerPages* pages);

Q_SIGNALS:
    void pagesChanged();

private:
    void prepare(EnginePlayer& engine);

    QPointer<PlayerPages> pages_;
};

// The item made ahead for `engine` is in `window` and its render context is made.
bool preparedVideoReady(EnginePlayer& engine, QQuickWindow* window);

// The item made ahead for `engine`, if there is one that can draw in `window` (its render context
// stays only while it stays in its window); the caller owns it. An item that cannot is discarded.
std::unique_ptr<VideoItem> takePreparedVideo(EnginePlayer& engine, QQuickWindow* window);

}  // namespace oxlen
