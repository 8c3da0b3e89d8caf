#pragma once

// The artwork of a poster tile as one item: the cache's answer for the URL, the cached picture
// decoded on a worker, or the title's monogram (its two tones and its letter) for an empty URL,
// a miss or a file that does not decode. A grid makes dozens at a time, so it makes no QML
// objects: the picture is a child made only once the cache has a file, and the monogram is one
// texture painted on a worker after the next frame. `waiting` turns true only when neither the
// picture nor the monogram was decided by the frame after the question (the view then shows its
// placeholder).

#include "features/catalog/tile_monogram.h"

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickItem>

#include <functional>

namespace oxlen {

class ArtworkLookup;
class CachedArtwork;

class TileArtwork : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString imageUrl READ imageUrl WRITE setImageUrl NOTIFY imageUrlChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY decodeWidthChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double monogramSize READ monogramSize WRITE setMonogramSize NOTIFY monogramSizeChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
public:
    enum class Status { Waiting, Picture, Monogram };
    Q_ENUM(Status)

    explicit TileArtwork(QQuickItem* parent = nullptr);
    ~TileArtwork() override;

    QString imageUrl() const { return imageUrl_; }
    void setImageUrl(const QString& url);
    QString title() const { return title_; }
    void setTitle(const QString& title);
    int decodeWidth() const { return decodeWidth_; }
    void setDecodeWidth(int width);
    double radius() const { return radius_; }
    void setRadius(double radius);
    double monogramSize() const { return monogramSize_; }
    void setMonogramSize(double size);
    Status status() const { return status_; }
    bool waiting() const { return waiting_; }

    // The monogram as it is drawn, null until painted (for tests and screenshots).
    QImage monogram() const { return monogram_; }

Q_SIGNALS:
    void imageUrlChanged();
    void titleChanged();
    void decodeWidthChanged();
    void radiusChanged();
    void monogramSizeChanged();
    void statusChanged();
    void waitingChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void ask();
    void settle();
    void setStatus(Status status);
    void setWaiting(bool waiting);
    void paintMonogram();
    void dropMonogram();
    void afterNextFrame(std::function<void()> fn);

    QString imageUrl_;
    QString title_;
    int decodeWidth_ = 400;
    double radius_ = 0;
    double monogramSize_ = 40;
    Status status_ = Status::Waiting;
    bool waiting_ = false;

    ArtworkLookup* lookup_ = nullptr;
    CachedArtwork* picture_ = nullptr;
    quint64 question_ = 0;  // one per question to the cache
    quint64 paintTicket_ = 0;
    QImage monogram_;
    bool textureDirty_ = false;
};

}  // namespace oxlen
