#pragma once

#include "core/models/media_text_cache.h"
#include "core/util/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

enum class MediaKind { live, movie, series, episode };

inline constexpr MediaKind kAllMediaKinds[] = {MediaKind::live, MediaKind::movie, MediaKind::series,
                                               MediaKind::episode};

QString mediaKindName(MediaKind kind);                          // "live"
std::optional<MediaKind> mediaKindFromName(QStringView name);   // exact member name
QString toText(MediaKind kind);                                 // "MediaKind.live"

// Request headers of an item, in insertion order; only User-Agent, Referer and Origin.
using MediaHeaders = QList<QPair<QString, QString>>;

// Built-in default names stored into items as data; translated only when displayed.
inline const QString kUnnamed = QStringLiteral("İsimsiz");
inline const QString kOtherGroup = QStringLiteral("Diğer");

struct MediaItemChanges;

// One catalog entry of any source. Items are immutable and shared: code holds them as
// MediaItemPtr and compares them by identity.
struct MediaItem {
    QString id;
    QString name;
    MediaKind kind = MediaKind::live;
    QString url;
    QString imageUrl;
    QString group;
    QString description;
    QString year;
    QString genre;
    QString duration;
    std::optional<double> rating;
    std::optional<QString> parentId;
    MediaHeaders httpHeaders;
    int archiveDays = 0;
    int channelNumber = 0;
    QString director;
    QString cast;
    // Search texts derived from this very object (filled by the search functions; never copied).
    MediaTextCache textCache;

    bool isPlayable() const { return !url.isEmpty(); }
    bool isDownloadable() const;

    MediaItem copyWith(const MediaItemChanges& changes) const;

    void writeJson(json::Writer& writer) const;
    QByteArray toJson() const;
    static MediaItem fromJson(json::Element value);
};

// The arguments of MediaItem::copyWith: a given value replaces the field; name, headers,
// catch-up days, channel number, director and cast are always copied.
struct MediaItemChanges {
    std::optional<QString> id;
    std::optional<MediaKind> kind;
    std::optional<QString> url;
    std::optional<QString> imageUrl;
    std::optional<QString> group;
    std::optional<QString> description;
    std::optional<QString> year;
    std::optional<QString> genre;
    std::optional<QString> duration;
    std::optional<double> rating;
    std::optional<QString> parentId;
};

using MediaItemPtr = std::shared_ptr<const MediaItem>;
using MediaList = std::vector<MediaItemPtr>;

inline MediaItemPtr makeItem(MediaItem item) { return std::make_shared<const MediaItem>(std::move(item)); }

// "User-Agent", "Referer" or "Origin" in that spelling, for a name that matches one of them
// trimmed and in any case.
std::optional<QString> canonicalMediaHeaderName(QStringView name);
// 1 to 512 UTF-16 code units, none below 32 or equal to 127.
bool isValidMediaHeaderValue(QStringView value);
// The stored-header reader: an object of texts, unknown names and invalid values skipped.
MediaHeaders readStoredHeaders(const std::optional<json::Element>& value);

// 1..9999, or 0: integers, integral finite reals, trimmed digit texts.
int channelNumberFromJson(const std::optional<json::Element>& value);
// Above 0, or 0: integers, finite reals truncated, integer texts. No upper bound: date arithmetic
// on the result must clamp.
int archiveDaysFromJson(const std::optional<json::Element>& value);

}  // namespace oxlen
