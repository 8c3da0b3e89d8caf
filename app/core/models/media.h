#pragma once

#include "core/models/media_text_cache.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

enum class MediaKind : std::uint8_t { live, movie, series, episode };

inline constexpr MediaKind kAllMediaKinds[] = {MediaKind::live, MediaKind::movie, MediaKind::series,
                                               MediaKind::episode};

QString mediaKindName(MediaKind kind);                         // "live"
std::optional<MediaKind> mediaKindFromName(QStringView name);  // exact member name
QString toText(MediaKind kind);                                // "MediaKind.live"

// Request headers of an item, in insertion order; only User-Agent, Referer and Origin.
using MediaHeaders = QList<QPair<QString, QString>>;

// Built-in default names stored into items as data; translated only when displayed.
inline const QString kUnnamed = QStringLiteral("İsimsiz");
inline const QString kOtherGroup = QStringLiteral("Diğer");

struct MediaItemChanges;
class MediaItem;

// The fields of an item as plain values: what loaders fill in and what an item is built from.
struct MediaItemData {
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
};

// One catalog entry of any source. Items are immutable and shared: code holds them as
// MediaItemPtr and compares them by identity.
//
// Catalogs hold hundreds of thousands of items, so an item keeps its texts as UTF-8 in one
// block of its own (a QString per text costs three to four times as much) and hands out a
// QString on each read. Texts are kept as well-formed Unicode: an unpaired surrogate reads back
// as U+FFFD.
class MediaItem {
public:
    // The texts of an item, in their stored order.
    enum class Text : std::uint8_t {
        id,
        name,
        url,
        imageUrl,
        group,
        description,
        year,
        genre,
        duration,
        parentId,
        director,
        cast,
        count
    };
    // Whether a text is non-empty, without reading it.
    bool has(Text field) const;
    // Whether a text equals `value`, without making a QString of it.
    bool textEquals(Text field, QStringView value) const;

    MediaItem();
    MediaItem(const MediaItemData& data);  // NOLINT(google-explicit-constructor): items are built from data
    MediaItem(const MediaItem& other);
    MediaItem(MediaItem&& other) noexcept;
    MediaItem& operator=(const MediaItem& other);
    MediaItem& operator=(MediaItem&& other) noexcept;
    ~MediaItem();

    QString id() const { return text(Text::id); }
    QString name() const { return text(Text::name); }
    MediaKind kind() const { return kind_; }
    QString url() const { return text(Text::url); }
    QString imageUrl() const { return text(Text::imageUrl); }
    QString group() const { return text(Text::group); }
    QString description() const { return text(Text::description); }
    QString year() const { return text(Text::year); }
    QString genre() const { return text(Text::genre); }
    QString duration() const { return text(Text::duration); }
    std::optional<double> rating() const;
    std::optional<QString> parentId() const;
    MediaHeaders httpHeaders() const;
    bool hasHttpHeaders() const { return headers_ != nullptr; }
    int archiveDays() const { return archiveDays_; }
    int channelNumber() const { return channelNumber_; }
    QString director() const { return text(Text::director); }
    QString cast() const { return text(Text::cast); }
    // The stored UTF-8 of the id and of the parent id, without a copy, for scans over whole
    // catalogs; valid while the item lives.
    QByteArrayView idUtf8() const;
    std::optional<QByteArrayView> parentIdUtf8() const;
    // The stored UTF-8 of any text, for byte tests over whole catalogs: a view into the item
    // when the text is stored in one part, else joined into `scratch`; valid while both live.
    using Utf8Scratch = QVarLengthArray<char, 256>;
    QByteArrayView utf8(Text field, Utf8Scratch& scratch) const;
    // A scan over many items asks for the texts of one a few steps ahead: each item's texts sit
    // apart from the item, and waiting for them one by one is most of such a scan.
    void prefetchTexts() const { __builtin_prefetch(texts_.get()); }

    // Groups repeat across a catalog and are kept once for all items that share them: a number
    // that stands for this item's group, equal for items whose groups are equal and shared (0 for
    // an empty group), or -1 when the item keeps its group on its own (read group() then). Lets
    // whole-catalog scans count or filter by group without reading each group.
    int groupKey() const;
    // The group that a key of groupKey() (other than -1) stands for.
    static QString groupOfKey(int key);

    // Search texts derived from this very object (filled by the search functions; never copied).
    const MediaTextCache& textCache() const { return textCache_; }

    bool isPlayable() const { return has(Text::url); }
    bool isDownloadable() const;

    MediaItemData data() const;
    MediaItem copyWith(const MediaItemChanges& changes) const;
    // copyWith({.url = ...}) for an address that is UTF-8 already (and well-formed): restores
    // over whole catalogs make no QString of it.
    MediaItem copyWithUrlUtf8(QByteArrayView url) const;

    // The stored form as compact JSON. Reading it and writing into a larger document:
    // core/models/media_json.h.
    QByteArray toJson() const;

    friend bool operator==(const MediaItem& a, const MediaItem& b);
    friend bool operator!=(const MediaItem& a, const MediaItem& b) { return !(a == b); }

private:
    friend class MediaItemTexts;
    friend class MediaItemJson;

    QString text(Text field) const;

    // Lengths of the texts (LEB128, in field order), then the texts; null when all are empty.
    // Addresses and groups may start with a piece shared with other items (SharedTextPieces).
    std::unique_ptr<char[]> texts_;
    std::unique_ptr<MediaHeaders> headers_;  // null when there are none
    MediaTextCache textCache_;
    double rating_ = 0;
    int archiveDays_ = 0;
    std::uint16_t channelNumber_ = 0;
    MediaKind kind_ = MediaKind::live;
    bool hasRating_ : 1 = false;
    bool hasParentId_ : 1 = false;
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

inline MediaItemPtr makeItem(MediaItem item) {
    return std::make_shared<const MediaItem>(std::move(item));
}
inline MediaItemPtr makeItem(const MediaItemData& data) {
    return std::make_shared<const MediaItem>(data);
}

// "User-Agent", "Referer" or "Origin" in that spelling, for a name that matches one of them
// trimmed and in any case.
std::optional<QString> canonicalMediaHeaderName(QStringView name);
// 1 to 512 UTF-16 code units, none below 32 or equal to 127.
bool isValidMediaHeaderValue(QStringView value);

}  // namespace oxlen
