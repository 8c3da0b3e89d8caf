#pragma once

// A cached artwork file on screen: decoded on a worker at the decode width, fitted into the item
// with its rounded corners baked in, and drawn as one texture. Until the first picture is ready
// the status is Decoding (the view shows a skeleton); a file that does not decode is Failed (the
// view shows the fallback) and is evicted from the cache once, after the next frame, if the item
// still shows that file of that generation.

#include "ui/design/artwork_image.h"
#include "ui/design/cached_artwork_identity.h"

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QPointer>
#include <QQuickItem>

namespace oxlen {

class ImageCacheService;

class CachedArtwork : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY fileChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY decodeWidthChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY fitChanged)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment NOTIFY alignmentChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum class Fit { Contain, Cover, Fill };
    Q_ENUM(Fit)
    enum class Status { Decoding, Ready, Failed };
    Q_ENUM(Status)

    explicit CachedArtwork(QQuickItem* parent = nullptr);
    ~CachedArtwork() override;

    QString file() const { return file_; }
    void setFile(const QString& file);
    QString url() const { return url_; }
    void setUrl(const QString& url);
    int decodeWidth() const { return decodeWidth_; }
    void setDecodeWidth(int width);
    double radius() const { return radius_; }
    void setRadius(double radius);
    Fit fit() const { return fit_; }
    void setFit(Fit fit);
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    Status status() const { return status_; }
    // The cache the file came from (the views' cache unless set).
    ImageCacheService* cache() const;
    void setCache(ImageCacheService* cache);

    // The picture as it is drawn (for tests and screenshots).
    QImage composed() const { return composed_; }
    int evictionsAsked() const { return evictionsAsked_; }

Q_SIGNALS:
    void fileChanged();
    void urlChanged();
    void decodeWidthChanged();
    void radiusChanged();
    void fitChanged();
    void alignmentChanged();
    void statusChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void recapture();
    void decode();
    void compose();
    void failed();
    void afterNextFrame(std::function<void()> fn);
    void setStatus(Status status);
    QSize pixelBox() const;

    QString file_;
    QString url_;
    int decodeWidth_ = 0;
    double radius_ = 0;
    Fit fit_ = Fit::Cover;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    Status status_ = Status::Decoding;
    QPointer<ImageCacheService> cache_;
    bool cacheSet_ = false;

    CachedArtworkIdentity identity_;
    QImage decoded_;
    QImage composed_;
    QSize composedBox_;
    bool textureDirty_ = false;
    quint64 decodeTicket_ = 0;
    quint64 composeTicket_ = 0;
    int evictionsAsked_ = 0;
};

}  // namespace oxlen
