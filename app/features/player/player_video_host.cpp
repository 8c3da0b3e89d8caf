#include "features/player/player_video_host.h"

#include "core/util/guarded.h"
#include "features/player/player_session.h"
#include "features/player/player_video_standby.h"
#include "features/player/video_item.h"

#include <QQuickWindow>

namespace oxlen {

PlayerVideoHost::PlayerVideoHost(QQuickItem* parent) : QQuickItem(parent) {}

PlayerVideoHost::~PlayerVideoHost() {
    giveBackHanded();
}

VideoItem* PlayerVideoHost::video() const {
    return handed_ ? qobject_cast<VideoItem*>(handed_.data()) : video_.get();
}

void PlayerVideoHost::setSession(PlayerSession* session) {
    if (session_ == session) return;
    video_.reset();
    giveBackHanded();
    session_ = session;
    watchFirstFrame();
    if (session_ && session_->engine()) {
        guarded([&] {
            if (auto* handed = qobject_cast<QQuickItem*>(session_->handedVideo())) {
                takeHanded(handed);
                return;
            }
            // The spare engine's item was made ahead, its render context with it.
            video_ = takePreparedVideo(*session_->engine(), window());
            if (video_)
                video_->setParentItem(this);
            else
                video_ = fullPlayerVideo(*session_->engine(), this);
            video_->setSize(size());
            QPointer<PlayerSession> told(session_);
            connect(video_.get(), &VideoItem::firstFramePresented, this, &PlayerVideoHost::framesPresentedChanged);
            if (video_->rendererAttached()) {
                session_->surfaceReady();
                return;
            }
            connect(video_.get(), &VideoItem::surfaceReady, this, [told] {
                if (told) told->surfaceReady();
            });
        });
    }
    Q_EMIT sessionChanged();
}

void PlayerVideoHost::watchFirstFrame() {
    disconnect(std::exchange(firstFrame_, {}));
    if (!session_ || !window()) return;
    QPointer<PlayerSession> told(session_);
    // Emitted on the render thread; taken here on the event loop.
    firstFrame_ = connect(
        window(), &QQuickWindow::frameSwapped, this,
        [this, told] {
            disconnect(std::exchange(firstFrame_, {}));
            if (told) told->pageShown();
        },
        Qt::QueuedConnection);
}

void PlayerVideoHost::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // A session set before the page was in its window is told of the window's frame.
    if (change == ItemSceneChange && value.window && session_ && !firstFrame_) watchFirstFrame();
}

void PlayerVideoHost::takeHanded(QQuickItem* handed) {
    handed_ = handed;
    handedFrom_ = handed->parentItem();
    auto* video = qobject_cast<VideoItem*>(handed);
    handedPresentedAtStart_ = video ? video->framesPresented() : 0;
    // Within the same window: the renderer and its render context stay.
    handed->setParentItem(this);
    fitHanded();
    if (!video) return;
    QPointer<PlayerSession> told(session_);
    if (video->rendererAttached()) {
        session_->surfaceReady();
    } else {
        connect(video, &VideoItem::surfaceReady, this, [told] {
            if (told) told->surfaceReady();
        });
    }
}

void PlayerVideoHost::giveBackHanded() {
    if (!handed_) return;
    QQuickItem* handed = std::exchange(handed_, nullptr);
    disconnect(handed, nullptr, this, nullptr);
    // Back into the preview box, which lays it out again when the preview takes its engine back;
    // a box that went leaves the item to its session, which disposes it.
    if (handed->parentItem() == this) handed->setParentItem(handedFrom_ ? handedFrom_.data() : nullptr);
    handedFrom_ = nullptr;
}

int PlayerVideoHost::framesPresented() const {
    if (handed_) {
        auto* video = qobject_cast<VideoItem*>(handed_.data());
        return video ? video->framesPresented() - handedPresentedAtStart_ : 0;
    }
    return video_ ? video_->framesPresented() : 0;
}

void PlayerVideoHost::fitHanded() {
    // The whole page, as the full player's own item: the engine letterboxes the picture in it.
    if (!handed_ || handed_->parentItem() != this) return;
    handed_->setPosition(QPointF(0, 0));
    handed_->setSize(size());
}

void PlayerVideoHost::releaseResources() {
    // The page leaves the window (a loader lets go of it before deleting it): the handed item goes
    // back first, so it never leaves the window with the page.
    giveBackHanded();
    QQuickItem::releaseResources();
}

void PlayerVideoHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (video_) video_->setSize(newGeometry.size());
    fitHanded();
}

}  // namespace oxlen
