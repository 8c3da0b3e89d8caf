#include "features/tv/tv_preview_video_host.h"

#include <algorithm>

namespace oxlen {

TvPreviewVideoHost::TvPreviewVideoHost(QQuickItem* parent) : QQuickItem(parent) {
    setClip(true);
}

TvPreviewVideoHost::~TvPreviewVideoHost() {
    letGo();
}

void TvPreviewVideoHost::setVideo(QObject* video) {
    auto* item = qobject_cast<QQuickItem*>(video);
    if (item == video_) return;
    letGo();
    video_ = item;
    if (video_) {
        video_->setParentItem(this);
        connect(video_, &QQuickItem::implicitWidthChanged, this, &TvPreviewVideoHost::fit);
        connect(video_, &QQuickItem::implicitHeightChanged, this, &TvPreviewVideoHost::fit);
        fit();
    }
    Q_EMIT videoChanged();
}

void TvPreviewVideoHost::letGo() {
    // The item stays where it is: out of the window its renderer and render context would go,
    // and the player page that takes it over is in this window too.
    if (video_) disconnect(video_, nullptr, this, nullptr);
    video_ = nullptr;
}

void TvPreviewVideoHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fit();
}

void TvPreviewVideoHost::fit() {
    if (!video_ || video_->parentItem() != this) return;
    // Cover the box, cropping the overflow (the host clips).
    const double w = width(), h = height();
    double vw = video_->implicitWidth(), vh = video_->implicitHeight();
    if (vw <= 0 || vh <= 0) {
        vw = 16;
        vh = 9;
    }
    const double scale = std::max(w / vw, h / vh);
    video_->setSize(QSizeF(vw * scale, vh * scale));
    video_->setPosition(QPointF((w - vw * scale) / 2, (h - vh * scale) / 2));
}

}  // namespace oxlen

#include "moc_tv_preview_video_host.cpp"
