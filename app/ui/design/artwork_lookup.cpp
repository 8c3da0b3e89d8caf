/*
 * Asks the image cache about a URL and publishes the answer as a status and a file. A changed URL,
 * a changed cache and the end of QML construction all lead to ask(), which numbers the question;
 * settle() is the one place where the result changes.
 */
#include "ui/design/artwork_lookup.h"

#include "core/services/storage/image_cache_service.h"
#include "core/util/async.h"
#include "ui/design/ui_environment.h"

namespace oxlen {

ArtworkLookup::ArtworkLookup(QObject* parent) : QObject(parent) {}

ImageCacheService* ArtworkLookup::cache() const {
    // Once a cache has been set it is used even when null, so a cache that was destroyed reads as
    // null here instead of falling back to the shared one.
    return cacheSet_ ? cache_.data() : &UiEnvironment::current().imageCache();
}

void ArtworkLookup::setCache(ImageCacheService* cache) {
    cache_ = cache;
    cacheSet_ = true;
    ask();
}

void ArtworkLookup::setUrl(const QString& url) {
    if (url_ == url) return;
    url_ = url;
    Q_EMIT urlChanged();
    ask();
}

void ArtworkLookup::componentComplete() {
    complete_ = true;
    ask();
}

void ArtworkLookup::ask() {
    if (!complete_) return;
    // Taken before the early returns, so that clearing the URL also outdates a question still in
    // flight.
    const quint64 ticket = ++ticket_;
    if (url_.trimmed().isEmpty()) return settle(Status::Missing, {});
    ImageCacheService* cache = this->cache();
    if (!cache) return settle(Status::Missing, {});
    // Drops the previous URL's file while the new answer is pending.
    settle(Status::Waiting, {});
    ++asked_;
    guarded([&] {
        QFuture<ImageCacheService::Lookup> answer = cache->load(url_);
        (void)thenOn(answer, this, [this, ticket](QFuture<ImageCacheService::Lookup> done) {
            if (ticket != ticket_) return;
            std::optional<QString> file;
            try {
                file = done.result();
            } catch (...) {
                // The cache folder could not be had: nothing to show.
            }
            if (file && !file->isEmpty()) {
                settle(Status::Found, *file);
            } else {
                settle(Status::Missing, {});
            }
        });
    });
}

void ArtworkLookup::settle(Status status, const QString& file) {
    // Status and file share one signal, so it is emitted once per real change.
    if (status_ == status && file_ == file) return;
    status_ = status;
    file_ = file;
    Q_EMIT changed();
}

}  // namespace oxlen

#include "moc_artwork_lookup.cpp"
