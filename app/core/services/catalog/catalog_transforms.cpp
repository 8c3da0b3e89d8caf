#include "core/services/catalog/catalog_transforms.h"

#include "core/services/catalog/m3u_title_patterns.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/m3u/m3u_kind.h"
#include "core/util/async.h"
#include "core/util/parallel_for.h"
#include "core/util/text_scan.h"

#include <QHash>

#include <vector>

#include <algorithm>

namespace oxlen {

namespace p = m3u_patterns;

namespace {

// Full lower case, then the six Turkish letters folded to ASCII. Unpaired surrogates become
// U+FFFD: the engine refuses them, and both leave the keys as punctuation.
QString foldedLower(const QString& text) {
    QString out = text.toLower();
    p::replaceLoneSurrogates(out);
    char16_t* s = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0, n = out.size(); i < n; ++i) {
        switch (s[i]) {
            case 0x131: s[i] = u'i'; break;
            case 0x15F: s[i] = u's'; break;
            case 0x11F: s[i] = u'g'; break;
            case 0xFC: s[i] = u'u'; break;
            case 0xF6: s[i] = u'o'; break;
            case 0xE7: s[i] = u'c'; break;
            default: break;
        }
    }
    return out;
}

}  // namespace

// The id text of a key's hash value: the prefix and 16 lower-case hexadecimal digits.
QString m3uSeriesIdForHash(std::uint64_t hash) {
    static const char16_t digits[] = u"0123456789abcdef";
    QString id(kM3uSeriesIdPrefix.size() + 16, Qt::Uninitialized);
    QChar* out = std::copy(kM3uSeriesIdPrefix.begin(), kM3uSeriesIdPrefix.end(), id.data());
    for (int shift = 60; shift >= 0; shift -= 4) *out++ = QChar(digits[(hash >> shift) & 0xF]);
    return id;
}

namespace {

QString finishKey(const QString& text) {
    return p::keepWordsAndSingleSpaces(text);
}

}  // namespace

QString m3uSeriesName(const QString& name, const QString& group) {
    QString stripped = name;
    for (const p::TitlePattern* pattern :
         {&p::providerPrefixName(), &p::broadcast247AnyCase(), &p::seasonEpisodeTail(), &p::crossEpisodeTail(),
          &p::numberedEpisodeAfterSeparator(), &p::numberedEpisodeWordTail(), &p::episodeWordAfterSeparator()})
        pattern->removeFirst(stripped);
    stripped = trimmedText(stripped);
    p::trailingSeparator().removeFirst(stripped);
    stripped = trimmedText(stripped);
    if (!stripped.isEmpty() && stripped != name) return stripped;

    QString prefix = group;
    p::groupSeriesSuffix().removeFirst(prefix);
    prefix = trimmedText(prefix);
    if (prefix.isEmpty()) return stripped;
    return prefix + QStringLiteral(" - ") + stripped;
}

QString canonicalSeriesKey(const QString& name) {
    QString text = foldedLower(name);
    for (const p::TitlePattern* pattern :
         {&p::providerPrefixLower(), &p::parenYearSuffix(), &p::bareYearSuffix(), &p::broadcast247Lower()})
        pattern->removeFirst(text);
    return finishKey(text);
}

QString m3uSeriesIdFor(const QString& key) {
    return m3uSeriesIdForHash(stableHash64Value(key));
}

QString normalizeForMetadataMatching(const QString& title) {
    QString text = foldedLower(title);
    for (const p::TitlePattern* pattern :
         {&p::providerPrefixLower(), &p::colonSubtitle(), &p::broadcast247Lower(), &p::seasonEpisodeTailLower(),
          &p::crossEpisodeTailLower(), &p::parenYearSuffix(), &p::bareYearSuffix(), &p::seriesWordSuffix()})
        pattern->removeFirst(text);
    return finishKey(text);
}

QList<std::pair<QString, qsizetype>> countItemsByGroup(const MediaList& items) {
    QList<std::pair<QString, qsizetype>> counts;
    QHash<QString, qsizetype> index;
    for (const MediaItemPtr& item : items) {
        auto it = index.find(item->group());
        if (it == index.end()) {
            index.insert(item->group(), counts.size());
            counts.append({item->group(), 1});
        } else {
            ++counts[*it].second;
        }
    }
    return counts;
}

QString m3uLogoKey(const MediaItem& item) {
    return item.id() + u'_' + item.url();
}

QSet<QString> m3uLogoIdsOfEpisodes(const MediaList& items) {
    QSet<QString> ids;
    for (const MediaItemPtr& item : items)
        if (item->kind() == MediaKind::episode && !item->imageUrl().isEmpty()) ids.insert(m3uLogoKey(*item));
    return ids;
}

namespace {

// What one input item becomes, worked out apart from every other item.
struct PreparedItem {
    enum class Role : quint8 { other, episode, synthetic };
    MediaItemPtr item;             // the output item (the input itself when unchanged)
    QString seriesName;            // episodes only
    std::uint64_t seriesHash = 0;  // episodes: the hash in the series id, so it stands for the id
    Role role = Role::other;
    bool playlistImage = false;  // episodes: an image of the playlist's own
    quint8 fields = 0;           // episodes: which of the fields below are set
    enum : quint8 { description = 1, year = 2, genre = 4, duration = 8, rating = 16, image = 32 };
};

void prepare(const MediaItemPtr& item, const QSet<QString>& m3uLogoIds, M3uKindCache& kinds, PreparedItem& out) {
    using Text = MediaItem::Text;
    const MediaKind itemKind = item->kind();
    if (itemKind == MediaKind::series && !item->isPlayable()) {
        out.item = item;
        out.role = PreparedItem::Role::synthetic;
        return;
    }
    // Each text is read once: an item hands out a new QString on every read.
    const QString name = item->name();
    const QString group = item->group();
    const MediaKind kind = (itemKind == MediaKind::series || itemKind == MediaKind::episode)
                               ? itemKind
                               : kinds.inferMediaKind(group, name, item->url());
    if (kind != MediaKind::episode) {
        out.item = kind == itemKind ? item : makeItem(item->copyWith({.kind = kind}));
        return;
    }
    out.role = PreparedItem::Role::episode;
    out.seriesName = m3uSeriesName(name, group);
    const QString key = canonicalSeriesKey(out.seriesName);
    out.seriesHash = stableHash64Value(key);
    const QString seriesId = m3uSeriesIdForHash(out.seriesHash);
    const bool unchanged = itemKind == MediaKind::episode && item->parentId() == seriesId;
    out.item = unchanged ? item : makeItem(item->copyWith({.kind = MediaKind::episode, .parentId = seriesId}));
    const bool hasImage = item->has(Text::imageUrl);
    out.playlistImage = hasImage && !m3uLogoIds.isEmpty() && m3uLogoIds.contains(m3uLogoKey(*item));
    // The series pass reads an episode only for a field it has: most have none of these.
    out.fields = (item->has(Text::description) ? PreparedItem::description : 0) |
                 (item->has(Text::year) ? PreparedItem::year : 0) | (item->has(Text::genre) ? PreparedItem::genre : 0) |
                 (item->has(Text::duration) ? PreparedItem::duration : 0) |
                 (item->rating() ? PreparedItem::rating : 0) | (hasImage ? PreparedItem::image : 0);
}

// Items per parallel chunk; a catalog small enough for the caller's thread is one chunk.
constexpr qsizetype kPrepareChunk = 2048;

struct SeriesBuild {
    QString name;
    std::vector<PreparedItem*> episodes;
};

MediaItem seriesItem(const SeriesBuild& build) {
    const MediaItem& first = *build.episodes.front()->item;
    MediaItemData series;
    series.id = *first.parentId();
    series.name = build.name;
    series.kind = MediaKind::series;
    series.group = first.group();
    // Each field from the first episode that has one; the poster from the first image that did
    // not come with the playlist, else the first image.
    std::optional<QString> poster;
    std::optional<QString> anyImage;
    quint8 missing = PreparedItem::description | PreparedItem::year | PreparedItem::genre | PreparedItem::duration |
                     PreparedItem::rating;
    for (const PreparedItem* e : build.episodes) {
        const quint8 take = e->fields & missing;
        const bool image = (e->fields & PreparedItem::image) && (!anyImage || (!poster && !e->playlistImage));
        if (!take && !image) continue;
        const MediaItem& m = *e->item;
        if (take & PreparedItem::description) series.description = m.description();
        if (take & PreparedItem::year) series.year = m.year();
        if (take & PreparedItem::genre) series.genre = m.genre();
        if (take & PreparedItem::duration) series.duration = m.duration();
        if (take & PreparedItem::rating) series.rating = m.rating();
        missing &= ~take;
        if (image) {
            if (!anyImage) anyImage = m.imageUrl();
            if (!poster && !e->playlistImage) poster = m.imageUrl();
        }
    }
    if (poster)
        series.imageUrl = *poster;
    else if (anyImage)
        series.imageUrl = *anyImage;
    return series;
}

bool sameSeriesItem(const MediaItem& a, const MediaItem& b) {
    return a.id() == b.id() && a.name() == b.name() && a.kind() == b.kind() && a.url() == b.url() &&
           a.imageUrl() == b.imageUrl() && a.group() == b.group() && a.description() == b.description() &&
           a.year() == b.year() && a.genre() == b.genre() && a.duration() == b.duration() && a.rating() == b.rating() &&
           a.parentId() == b.parentId() && a.httpHeaders().isEmpty() && b.httpHeaders().isEmpty() &&
           a.archiveDays() == b.archiveDays() && a.channelNumber() == b.channelNumber() &&
           a.director() == b.director() && a.cast() == b.cast();
}

}  // namespace

MediaList normalizeM3u(const MediaList& items, const QSet<QString>& m3uLogoIds) {
    // Every item is worked out on its own (in parallel chunks for large catalogs), then one pass
    // in catalog order groups the episodes: the result is that of a single sequential pass.
    const qsizetype n = static_cast<qsizetype>(items.size());
    std::vector<PreparedItem> prepared(items.size());
    parallelFor(n, kPrepareChunk, [&](qsizetype begin, qsizetype end) {
        M3uKindCache kinds;
        for (qsizetype i = begin; i < end; ++i)
            prepare(items[std::size_t(i)], m3uLogoIds, kinds, prepared[std::size_t(i)]);
    });

    MediaList out;
    out.reserve(items.size());
    std::vector<SeriesBuild> series;
    QHash<std::uint64_t, std::size_t> seriesByHash;
    // The synthetic series of an earlier run, kept only to hand back an identical rebuild as the
    // very same object.
    QHash<QString, MediaItemPtr> earlierSeries;
    // Pointers are moved, not copied: no reference count of a scattered item is touched.
    for (PreparedItem& p : prepared) {
        switch (p.role) {
            case PreparedItem::Role::synthetic: earlierSeries.insert(p.item->id(), std::move(p.item)); break;
            case PreparedItem::Role::other: out.push_back(std::move(p.item)); break;
            case PreparedItem::Role::episode: {
                auto found = seriesByHash.find(p.seriesHash);
                if (found == seriesByHash.end()) {
                    found = seriesByHash.insert(p.seriesHash, series.size());
                    series.push_back({std::move(p.seriesName), {}});
                } else if (p.seriesName.size() < series[*found].name.size()) {
                    series[*found].name = std::move(p.seriesName);
                }
                series[*found].episodes.push_back(&p);
                break;
            }
        }
    }
    // Each series item is made on its own (the earlier ones are only read), then they go in order.
    std::vector<MediaItemPtr> seriesItems(series.size());
    parallelFor(qsizetype(series.size()), 256, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            MediaItem rebuilt = seriesItem(series[std::size_t(i)]);
            const MediaItemPtr earlier = earlierSeries.value(rebuilt.id());
            seriesItems[std::size_t(i)] =
                earlier && sameSeriesItem(*earlier, rebuilt) ? earlier : makeItem(std::move(rebuilt));
        }
    });
    for (MediaItemPtr& item : seriesItems) out.push_back(std::move(item));
    for (const SeriesBuild& build : series)
        for (PreparedItem* episode : build.episodes) out.push_back(std::move(episode->item));
    // The scratch texts are freed in parallel too.
    parallelFor(n, kPrepareChunk, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) prepared[std::size_t(i)].seriesName = QString();
    });
    return out;
}

bool shouldNormalizeM3uOnWorker(const MediaList& items) {
    return items.size() > kM3uNormalizeInlineLimit;
}

QFuture<MediaList> normalizeM3uOnWorker(MediaList items, QSet<QString> m3uLogoIds) {
    return runOnWorker([items = std::move(items), ids = std::move(m3uLogoIds)] { return normalizeM3u(items, ids); });
}

}  // namespace oxlen
