#pragma once

// The stored forms of catalogs: URLs without secrets, and the way back for M3U catalogs. Pure
// functions over immutable items; an item that needs no change comes back as the same object, so
// callers see changes by identity. Lists are taken by value and returned with their unchanged
// elements in place.

#include "core/models/media.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "core/services/catalog/url_secrets.h"

namespace oxlen {

// The item with its url and imageUrl masked where they hold a secret (the media test: an Xtream
// path counts only as a complete stream path; the url also hides the account of a catch-up
// "timeshift" path). Download records and M3U catalogs are stored so.
MediaItemPtr sanitizeMediaItemForPersistence(const MediaItemPtr& item);
MediaList sanitizeM3uCatalog(MediaList items);

struct SanitizedCatalog {
    bool changed = false;
    MediaList items;
};

// The stored form of an Xtream catalog: numeric groups become "Diğer", credential-bearing stream
// URLs become oxlen-xtream references, other secrets are masked.
SanitizedCatalog sanitizeCachedXtreamTracked(MediaList items);
MediaList sanitizeCachedXtream(MediaList items);
// The same over a slice of a list, in place; whether it changed something.
bool sanitizeCachedXtreamInPlace(std::span<MediaItemPtr> items);

// The masked URLs of a stored M3U catalog filled from the full playlist URL; image URLs whose
// markers cannot be filled become "". Without a full URL the list comes back untouched.
MediaList restoreM3uCatalogUrls(MediaList items, const std::optional<QString>& fullUrl);

// One item of that restore; also tells whether its url still carries markers
// (hasSensitiveMarkers) afterwards.
struct RestoredM3uItem {
    MediaItemPtr item;
    bool markersLeft = false;
};

// That restore item by item, for one thread. A catalog's stream addresses mostly differ only in
// their last segment, a stream id ("<dir>/<digits>[.<ext>]"), which the restore copies as it
// stands: the restored directory of such an address is kept and reused for the others.
class M3uCatalogRestorer {
public:
    explicit M3uCatalogRestorer(const QString& fullUrl);
    RestoredM3uItem restore(const MediaItemPtr& item);

private:
    struct Directory {
        QString masked;    // up to and with the last "/"
        QString restored;  // the same, restored
        QByteArray maskedUtf8;
        QByteArray restoredUtf8;
        bool marked = false;
        bool markersLeft = false;
    };
    // The restore of an address in a directory met before, on the stored bytes; nothing when the
    // item needs the whole restore.
    std::optional<RestoredM3uItem> restoreInKnownDirectory(const MediaItemPtr& item);
    QString restoreUrl(const QString& url, bool& marked, bool& markersLeft);
    QString restoreUrlWhole(const QString& url, bool& marked, bool& markersLeft) const;

    RestoreSource source_;
    bool reusable_ = false;  // no segment of the full URL looks like a stream id
    std::vector<Directory> directories_;
    MediaItem::Utf8Scratch urlScratch_;
    MediaItem::Utf8Scratch imageScratch_;
    QByteArray restored_;
};

// Equal item by item (every field, headers as a map); the same object passes at once.
bool sameCatalogItems(const MediaList& a, const MediaList& b);

}  // namespace oxlen
