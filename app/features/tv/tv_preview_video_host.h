#pragma once

// Where the preview's video item enters the window: the host takes the item given as `video`
// into itself, covering it. Another (or none) given, it stops following the item but leaves it in
// place until the player page (or the item's end) takes it. The item stays its session's.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace oxlen {

class TvPreviewVideoHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* video READ video WRITE setVideo NOTIFY videoChanged)
public:
    explicit TvPreviewVideoHost(QQuickItem* parent = nullptr);
    ~TvPreviewVideoHost() override;

    QObject* video() const { return video_; }
    void setVideo(QObject* video);

Q_SIGNALS:
    void videoChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void letGo();
    void fit();

    QPointer<QQuickItem> video_;
};

}  // namespace oxlen
