/*
 * Shows an artwork file through two worker stages: decode() reads the file, and compose() fits the
 * decoded image to the item's pixels. A change of file, decode width or cache restarts both
 * stages, while a change of radius, fit, alignment, size or pixel ratio repeats only the second.
 * Each stage has a ticket, and a result whose ticket is no longer the latest is dropped. The
 * finished picture waits in composed_ until updatePaintNode() passes it to the scene graph. Any
 * failure ends in failed(), which may also ask the cache to evict the file.
 */
#include "ui/design/cached_artwork.h"

#include "core/services/storage/image_cache_service.h"
#include "core/util/async.h"
#include "ui/design/painted_item_support.h"
#include "ui/design/ui_environment.h"

#include <QQuickWindow>

#include <cmath>

namespace oxlen {

namespace {
ArtworkFit fitOf(CachedArtwork::Fit fit) {
    switch (fit) {
        case CachedArtwork::Fit::Contain: return ArtworkFit::Contain;
        case CachedArtwork::Fit::Fill: return ArtworkFit::Fill;
        case CachedArtwork::Fit::Cover: break;
    }
    return ArtworkFit::Cover;
}
}  // namespace

CachedArtwork::CachedArtwork(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
}

CachedArtwork::~CachedArtwork() = default;

ImageCacheService* CachedArtwork::cache() const {
    return cacheSet_ ? cache_.data() : &UiEnvironment::current().imageCache();
}

void CachedArtwork::setCache(ImageCacheService* cache) {
    cache_ = cache;
    cacheSet_ = true;
    // The identity is renewed before decoding, so that a failure of this decode is charged to the
    // new file and cache.
    recapture();
    decode();
}

void CachedArtwork::setFile(const QString& file) {
    if (file_ == file) return;
    file_ = file;
    Q_EMIT fileChanged();
    recapture();
    decode();
}

void CachedArtwork::setUrl(const QString& url) {
    if (url_ == url) return;
    url_ = url;
    Q_EMIT urlChanged();
    // The URL takes no part in the pixels, only in the identity used for eviction, so nothing is
    // decoded again.
    recapture();
}

void CachedArtwork::setDecodeWidth(int width) {
    if (decodeWidth_ == width) return;
    decodeWidth_ = width;
    Q_EMIT decodeWidthChanged();
    decode();
}

void CachedArtwork::setRadius(double radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    compose();
}

void CachedArtwork::setFit(Fit fit) {
    if (fit_ == fit) return;
    fit_ = fit;
    Q_EMIT fitChanged();
    compose();
}

void CachedArtwork::setAlignment(Qt::Alignment alignment) {
    if (alignment_ == alignment) return;
    alignment_ = alignment;
    Q_EMIT alignmentChanged();
    compose();
}

void CachedArtwork::componentComplete() {
    QQuickItem::componentComplete();
    recapture();
    decode();
}

void CachedArtwork::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the pixels; only a new size needs another composition.
    if (newGeometry.size() != oldGeometry.size()) compose();
}

void CachedArtwork::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // Both changes can alter the pixel ratio, and with it the box and the corner radius in device
    // pixels.
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) compose();
}

void CachedArtwork::recapture() {
    identity_.capture(file_, url_, cache());
}

void CachedArtwork::decode() {
    // While QML is still assigning properties nothing is decoded; componentComplete() starts the
    // first decode with all of them in place.
    if (!isComponentComplete()) return;
    const quint64 ticket = ++decodeTicket_;
    // Outdates a composition of the previous image too, which could otherwise arrive after the
    // reset below and show the old picture as Ready.
    ++composeTicket_;
    decoded_ = QImage();
    composed_ = QImage();
    composedBox_ = QSize();
    textureDirty_ = true;
    update();
    setStatus(Status::Decoding);
    // An empty file goes through Decoding to Failed within this call, without using a worker.
    if (file_.isEmpty()) return failed();
    // The worker gets copies, so it never reads the item's fields from another thread.
    const QString path = file_;
    const int width = decodeWidth_;
    (void)thenOn(runOnWorker([path, width] { return decodeArtwork(path, width); }), this,
                 [this, ticket](QFuture<QImage> done) {
                     if (ticket != decodeTicket_) return;
                     QImage image;
                     try {
                         image = done.result();
                     } catch (...) {
                     }
                     // An exception on the worker leaves the image null as well, so both kinds of
                     // failure end here.
                     if (image.isNull()) return failed();
                     decoded_ = std::move(image);
                     compose();
                 });
}

QSize CachedArtwork::pixelBox() const {
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Logical size to device pixels: 100 x 60 at a ratio of 1.25 gives 125 x 75.
    return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
}

// The previous picture and the Ready status stay in place while a new composition runs, so a
// resize does not bring the skeleton back.
void CachedArtwork::compose() {
    if (decoded_.isNull() || status_ == Status::Failed) return;
    const QSize box = pixelBox();
    // An item without a size keeps its decoded image, and geometryChange() composes it once there
    // is room.
    if (box.isEmpty()) return;
    const quint64 ticket = ++composeTicket_;
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The radius is in logical pixels but is cut into device pixels: 12 at a ratio of 1.5 becomes
    // 18.
    const double radius = radius_ * dpr;
    const ArtworkFit fit = fitOf(fit_);
    const Qt::Alignment alignment = alignment_;
    const QImage decoded = decoded_;
    (void)thenOn(runOnWorker([decoded, box, fit, alignment, radius] {
                     return composeArtwork(decoded, box, fit, alignment, radius);
                 }),
                 this, [this, ticket, box](QFuture<QImage> done) {
                     // During a resize several compositions can be under way; only the one started
                     // last is shown.
                     if (ticket != composeTicket_) return;
                     try {
                         composed_ = done.result();
                     } catch (...) {
                         return failed();
                     }
                     composedBox_ = box;
                     textureDirty_ = true;
                     update();
                     setStatus(Status::Ready);
                 });
}

void CachedArtwork::failed() {
    decoded_ = QImage();
    composed_ = QImage();
    textureDirty_ = true;
    update();
    setStatus(Status::Failed);
    // Without a file there is no cache entry to evict.
    if (file_.isEmpty()) return;
    const std::optional<CachedArtworkIdentity::Snapshot> scheduled = identity_.scheduleEviction();
    if (!scheduled) return;
    // The snapshot is held by value, because identity_ may describe another file by the time the
    // frame has passed.
    afterNextFrame([this, snapshot = *scheduled] {
        guarded([&] {
            if (identity_.evictIfUnchanged(snapshot)) ++evictionsAsked_;
        });
    });
}

void CachedArtwork::afterNextFrame(std::function<void()> fn) {
    oxlen::afterNextFrame(*this, std::move(fn));
}

void CachedArtwork::setStatus(Status status) {
    if (status_ == status) return;
    status_ = status;
    Q_EMIT statusChanged();
}

QSGNode* CachedArtwork::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    return updateImageNode(*this, old, composed_, textureDirty_);
}

}  // namespace oxlen

#include "moc_cached_artwork.cpp"
