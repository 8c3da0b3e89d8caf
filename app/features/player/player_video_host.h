#pragma once

// The player page's video: it makes the video item for its session's engine (or takes the one
// made ahead with a spare engine), keeps it the host's size and tells the session when the item
// can draw. A session holding the live preview's engine
// brings that engine's item: the host takes it in and, when it lets go, puts it back where it came
// from. The item never leaves the window, so it keeps its render context and its picture. The
// session is told once the window has shown a frame with the page.

#include "features/player/player_session.h"

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

#include <memory>

namespace oxlen {

class VideoItem;

class PlayerVideoHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(oxlen::PlayerSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int framesPresented READ framesPresented NOTIFY framesPresentedChanged)
public:
    explicit PlayerVideoHost(QQuickItem* parent = nullptr);
    ~PlayerVideoHost() override;

    PlayerSession* session() const { return session_; }
    void setSession(PlayerSession* session);
    int framesPresented() const;
    VideoItem* video() const;

Q_SIGNALS:
    void sessionChanged();
    void framesPresentedChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void releaseResources() override;

private:
    void takeHanded(QQuickItem* handed);
    void giveBackHanded();
    void fitHanded();
    // The next frame the window swaps is the page's first: the session is told.
    void watchFirstFrame();

    QPointer<PlayerSession> session_;
    std::unique_ptr<VideoItem> video_;
    QPointer<QQuickItem> handed_;
    QPointer<QQuickItem> handedFrom_;
    int handedPresentedAtStart_ = 0;
    QMetaObject::Connection firstFrame_;
};

}  // namespace oxlen
