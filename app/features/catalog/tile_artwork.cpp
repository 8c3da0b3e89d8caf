/*
 * Shows a picture or a painted letter, decided from two sources: the lookup for the URL and the
 * decoding state of the child picture. ask() starts a question, settle() reads both sources and
 * runs again when either signals, and setStatus() paints or drops the monogram as the state
 * changes. Work put off to a later frame or a worker carries a number, and does nothing if that
 * number has since moved on. The item itself draws only the monogram.
 */
#include "features/catalog/tile_artwork.h"

#include "core/util/async.h"
#include "core/util/guarded.h"
#include "ui/design/artwork_lookup.h"
#include "ui/design/cached_artwork.h"
#include "ui/design/painted_item_support.h"

#include <QQuickWindow>

#include <cmath>

namespace oxlen {

TileArtwork::TileArtwork(QQuickItem* parent) : QQuickItem(parent), lookup_(new ArtworkLookup(this)) {
    setFlag(ItemHasContents, true);
    connect(lookup_, &ArtworkLookup::changed, this, [this] { guarded([this] { settle(); }); });
}

TileArtwork::~TileArtwork() = default;

void TileArtwork::setImageUrl(const QString& url) {
    if (imageUrl_ == url) return;
    imageUrl_ = url;
    Q_EMIT imageUrlChanged();
    // Does nothing before completion, so properties set by QML in whatever order lead to one
    // question, asked by componentComplete().
    ask();
}

void TileArtwork::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    Q_EMIT titleChanged();
    if (status_ == Status::Monogram) paintMonogram();
}

void TileArtwork::setDecodeWidth(int width) {
    if (decodeWidth_ == width) return;
    decodeWidth_ = width;
    Q_EMIT decodeWidthChanged();
    // Until a picture exists the value just stays in the field; settle() hands it over later.
    if (picture_) picture_->setDecodeWidth(width);
}

void TileArtwork::setRadius(double radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    if (picture_) picture_->setRadius(radius);
}

void TileArtwork::setMonogramSize(double size) {
    if (monogramSize_ == size) return;
    monogramSize_ = size;
    Q_EMIT monogramSizeChanged();
    if (status_ == Status::Monogram) paintMonogram();
}

void TileArtwork::componentComplete() {
    QQuickItem::componentComplete();
    ask();
}

void TileArtwork::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size()) return;
    if (picture_) picture_->setSize(newGeometry.size());
    if (status_ == Status::Monogram) paintMonogram();
}

void TileArtwork::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // Made in C++ rather than by QML: no completion comes, so the first window stands for it.
    if (change == ItemSceneChange && value.window && question_ == 0) return ask();
    if ((change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) && status_ == Status::Monogram)
        paintMonogram();
}

void TileArtwork::ask() {
    if (!isComponentComplete()) return;
    // Two URLs set within one frame make two questions; the first one's callback finds the number
    // changed and leaves waiting alone.
    const quint64 question = ++question_;
    lookup_->setUrl(imageUrl_);
    // Called directly as well, so an answer the lookup already holds is used without waiting for
    // its signal.
    settle();
    // Most answers come before the next frame; a placeholder is made only for those that do not.
    afterNextFrame([this, question] {
        if (question == question_) setWaiting(status_ == Status::Waiting);
    });
}

// The lookup's answer and the picture's state decide what shows.
void TileArtwork::settle() {
    if (!isComponentComplete()) return;
    switch (lookup_->status()) {
        case ArtworkLookup::Status::Waiting:
            // Only hidden, not deleted: the same child serves the next file.
            if (picture_) picture_->setVisible(false);
            setStatus(Status::Waiting);
            return;
        case ArtworkLookup::Status::Missing:
            if (picture_) {
                picture_->setVisible(false);
                picture_->setFile({});
            }
            setStatus(Status::Monogram);
            return;
        case ArtworkLookup::Status::Found: break;
    }
    if (!picture_) {
        picture_ = new CachedArtwork(this);
        picture_->setSize(size());
        picture_->setFit(CachedArtwork::Fit::Cover);
        picture_->setAlignment(Qt::AlignCenter);
        // Connected before the file is set below, so no status change of the first decode is
        // missed.
        connect(picture_, &CachedArtwork::statusChanged, this, [this] { guarded([this] { settle(); }); });
        // Under the marks the view puts over the artwork.
        for (QQuickItem* child : childItems())
            if (child != picture_) {
                // A new child is stacked last and would cover the view's own children, so it moves
                // before the first of them.
                picture_->stackBefore(child);
                break;
            }
    }
    // Passed on at each run, because the setters could not reach a picture that did not exist yet.
    picture_->setDecodeWidth(decodeWidth_);
    picture_->setRadius(radius_);
    picture_->setUrl(imageUrl_);
    picture_->setFile(lookup_->file());
    switch (picture_->status()) {
        case CachedArtwork::Status::Decoding:
            picture_->setVisible(false);
            setStatus(Status::Waiting);
            return;
        case CachedArtwork::Status::Ready:
            picture_->setVisible(true);
            setStatus(Status::Picture);
            return;
        case CachedArtwork::Status::Failed:
            picture_->setVisible(false);
            setStatus(Status::Monogram);
            return;
    }
}

void TileArtwork::setStatus(Status status) {
    // Cleared before statusChanged goes out, so its listeners do not find waiting still set beside
    // a decided status.
    if (status != Status::Waiting) setWaiting(false);
    if (status_ == status) return;
    status_ = status;
    if (status == Status::Monogram)
        paintMonogram();
    else
        dropMonogram();
    Q_EMIT statusChanged();
}

void TileArtwork::setWaiting(bool waiting) {
    if (waiting_ == waiting) return;
    waiting_ = waiting;
    Q_EMIT waitingChanged();
}

// Painted on a worker once the next frame is out: the tiles of a first frame cost no letters.
void TileArtwork::paintMonogram() {
    // Each call outdates the earlier ones: a new title and a new size in one frame take two
    // tickets, and only the last paints.
    const quint64 ticket = ++paintTicket_;
    afterNextFrame([this, ticket] {
        if (ticket != paintTicket_ || status_ != Status::Monogram) return;
        const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        // The worker gets a copy of these values and never touches the item. They are read now,
        // not when the paint was asked for. The box is in device pixels: a width of 100.5 at a
        // ratio of 1.5 is 150.75, rounded to 151.
        TileMonogramLook look{QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr))), dpr, title_,
                              monogramSize_, tileMonogramFont(monogramSize_)};
        (void)thenOn(runOnWorker([look = std::move(look)] { return paintTileMonogram(look); }), this,
                     [this, ticket](QFuture<QImage> done) {
                         // Checked again because the title, size or status may have changed while
                         // the worker painted.
                         if (ticket != paintTicket_ || status_ != Status::Monogram) return;
                         try {
                             monogram_ = done.result();
                         } catch (...) {
                             // A failed paint leaves no letter, yet the status stays Monogram.
                             monogram_ = QImage();
                         }
                         textureDirty_ = true;
                         update();
                     });
    });
}

void TileArtwork::dropMonogram() {
    // Raised even when no image exists yet, so a paint still under way is thrown away when it
    // arrives.
    ++paintTicket_;
    if (monogram_.isNull()) return;
    monogram_ = QImage();
    textureDirty_ = true;
    update();
}

void TileArtwork::afterNextFrame(std::function<void()> fn) {
    // The qualified name is needed because this member hides the free function of the same name.
    oxlen::afterNextFrame(*this, [fn = std::move(fn)] { guarded(fn); });
}

// Qt calls this while the GUI thread is blocked for the scene graph sync, so the image and the
// flag can be read here without a lock.
QSGNode* TileArtwork::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    return updateImageNode(*this, old, monogram_, textureDirty_);
}

}  // namespace oxlen

#include "moc_tile_artwork.cpp"
