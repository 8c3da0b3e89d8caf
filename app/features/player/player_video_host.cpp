#include "features/player/player_video_host.h"

#include "core/util/guarded.h"
#include "features/player/player_session.h"
#include "features/player/video_item.h"

namespace oxlen {

PlayerVideoHost::PlayerVideoHost(QQuickItem* parent) : QQuickItem(parent) {}

PlayerVideoHost::~PlayerVideoHost() = default;

void PlayerVideoHost::setSession(PlayerSession* session) {
    if (session_ == session) return;
    video_.reset();
    session_ = session;
    if (session_ && session_->engine()) {
        guarded([&] {
            video_ = fullPlayerVideo(*session_->engine(), this);
            video_->setSize(size());
            QPointer<PlayerSession> told(session_);
            connect(video_.get(), &VideoItem::surfaceReady, this, [told] {
                if (told) told->surfaceReady();
            });
            connect(video_.get(), &VideoItem::firstFramePresented, this, &PlayerVideoHost::framesPresentedChanged);
        });
    }
    Q_EMIT sessionChanged();
}

int PlayerVideoHost::framesPresented() const {
    return video_ ? video_->framesPresented() : 0;
}

void PlayerVideoHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (video_) video_->setSize(newGeometry.size());
}

}  // namespace oxlen
