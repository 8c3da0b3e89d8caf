/*
 * Narrows a media list by genre, decade, rating, watch state and downloads, and collects the
 * genres and decades a list offers as choices. apply() runs passes() on each item and keeps those
 * that meet every criterion set. Filtering and collecting split genres and read years through the
 * same helpers, so a choice offered matches the items it came from. Filters are handed out as
 * pointers to const; copyWith() makes a new one.
 */
#include "core/services/catalog/catalog_filter.h"

#include <QHash>

#include <algorithm>

namespace oxlen {

namespace {

constexpr bool isGenreSeparator(QChar c) {
    return c == u',' || c == u'/' || c == u'|' || c == u';';
}

// The trimmed, non-empty pieces of a genre text, as written.
template <typename Fn>
void forEachGenrePiece(const QString& text, Fn&& fn) {
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the end so that the last piece is emitted without a separator after it.
    // "Drama / Sci-Fi|" gives "Drama" and "Sci-Fi", and the empty rest is dropped. The pieces are
    // views into the text and must be copied to outlive it.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isGenreSeparator(text[i])) continue;
        const QStringView piece = QStringView(text).mid(start, i - start).trimmed();
        if (!piece.isEmpty()) fn(piece);
        start = i + 1;
    }
}

constexpr bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

const CatalogFilterPtr& CatalogFilter::empty() {
    static const CatalogFilterPtr instance = std::make_shared<const CatalogFilter>();
    return instance;
}

int CatalogFilter::activeCount() const {
    return int(downloadedOnly_) + int(genre_.has_value()) + int(decade_.has_value()) + int(minRating_.has_value()) +
           int(watch_ != WatchFilter::any);
}

CatalogFilterPtr CatalogFilter::copyWith(const CatalogFilterChanges& changes) const {
    // A field left unset in the changes keeps this filter's value.
    return std::make_shared<const CatalogFilter>(
        changes.genre ? *changes.genre : genre_, changes.decade ? *changes.decade : decade_,
        changes.minRating ? *changes.minRating : minRating_, changes.watch.value_or(watch_),
        changes.downloadedOnly.value_or(downloadedOnly_));
}

std::optional<int> CatalogFilter::yearIn(QByteArrayView utf8) {
    // The first match of "(?:19|20)\d{2}"; ASCII bytes never occur inside a UTF-8 sequence.
    const char* p = utf8.data();
    // Tries each four-byte window, with no check of what surrounds it: "1080p 1999" gives 1999,
    // and "12019" gives 2019. Text shorter than four bytes never enters the loop.
    for (qsizetype i = 0; i + 4 <= utf8.size(); ++i) {
        const bool century = (p[i] == '1' && p[i + 1] == '9') || (p[i] == '2' && p[i + 1] == '0');
        if (century && isAsciiDigit(p[i + 2]) && isAsciiDigit(p[i + 3]))
            return (p[i] - '0') * 1000 + (p[i + 1] - '0') * 100 + (p[i + 2] - '0') * 10 + (p[i + 3] - '0');
    }
    return std::nullopt;
}

std::optional<int> CatalogFilter::yearOf(const MediaItem& item) {
    if (!item.has(MediaItem::Text::year)) return std::nullopt;
    MediaItem::Utf8Scratch scratch;
    return yearIn(item.utf8(MediaItem::Text::year, scratch));
}

QSet<QString> CatalogFilter::genreTokens(const QString& genreText) {
    QSet<QString> tokens;
    forEachGenrePiece(genreText, [&](QStringView piece) { tokens.insert(piece.toString().toLower()); });
    return tokens;
}

bool CatalogFilter::passes(const MediaItem& item, const QSet<QString>& downloadedIds,
                           const QSet<QString>& watchedIds) const {
    if (genre_) {
        bool found = false;
        forEachGenrePiece(item.genre(),
                          [&](QStringView piece) { found = found || piece.toString().toLower() == *genre_; });
        if (!found) return false;
    }
    if (decade_) {
        const std::optional<int> year = yearOf(item);
        // Integer division drops the last digit: 1994 / 10 * 10 is 1990. An item without a
        // readable year fails any decade.
        if (!year || *year / 10 * 10 != *decade_) return false;
    }
    // An unrated item counts as 0 and fails every minimum above that.
    if (minRating_ && item.rating().value_or(0) < *minRating_) return false;
    if (watch_ != WatchFilter::any || downloadedOnly_) {
        const QString id = item.id();
        if (watch_ == WatchFilter::watched && !watchedIds.contains(id)) return false;
        if (watch_ == WatchFilter::unwatched && watchedIds.contains(id)) return false;
        if (downloadedOnly_ && !downloadedIds.contains(id)) return false;
    }
    return true;
}

SharedMediaList CatalogFilter::apply(const SharedMediaList& items, const QSet<QString>& downloadedIds,
                                     const QSet<QString>& watchedIds) const {
    // Without an active criterion the very same list object comes back, so nothing is copied.
    // Otherwise the new list shares the items and keeps their order.
    if (!isActive() || !items) return items;
    MediaList kept;
    for (const MediaItemPtr& item : *items)
        if (passes(*item, downloadedIds, watchedIds)) kept.push_back(item);
    kept.shrink_to_fit();
    return std::make_shared<const MediaList>(std::move(kept));
}

std::vector<GenreChoice> CatalogFilter::genresOf(const MediaList& items) {
    struct Entry {
        QString label;
        int count = 0;
    };
    QHash<QString, Entry> byKey;
    for (const MediaItemPtr& item : items) {
        if (!item->has(MediaItem::Text::genre)) continue;
        forEachGenrePiece(item->genre(), [&](QStringView piece) {
            Entry& e = byKey[piece.toString().toLower()];
            // The first spelling met becomes the label: "Sci-Fi" followed by "sci-fi" is one entry
            // labelled "Sci-Fi" with count 2. Pieces are counted, not items, so "Drama, drama" in
            // one item adds two.
            if (e.count++ == 0) e.label = piece.toString();
        });
    }
    std::vector<std::pair<QString, Entry>> sorted;
    sorted.reserve(size_t(byKey.size()));
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) sorted.emplace_back(it.key(), it.value());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.second.count != b.second.count) return a.second.count > b.second.count;
        // The hash has no fixed order. Breaking ties by the unique key makes the result the same
        // each time, including which genres the cap below cuts off.
        return a.first < b.first;
    });
    std::vector<GenreChoice> out;
    for (size_t i = 0; i < sorted.size() && i < size_t(kMaxGenreChoices); ++i)
        out.push_back({sorted[i].first, sorted[i].second.label});
    return out;
}

std::vector<int> CatalogFilter::decadesOf(const MediaList& items) {
    std::vector<int> decades;
    for (const MediaItemPtr& item : items)
        if (const std::optional<int> year = yearOf(*item)) decades.push_back(*year / 10 * 10);
    // Newest decade first. Sorting must come before unique(), which removes only neighbouring
    // duplicates.
    std::sort(decades.begin(), decades.end(), std::greater<>());
    decades.erase(std::unique(decades.begin(), decades.end()), decades.end());
    return decades;
}

QSet<QString> CatalogFilter::withParents(const QSet<QString>& ids, const MediaList& items) {
    if (ids.isEmpty()) return ids;
    QSet<QString> out = ids;
    for (const MediaItemPtr& item : items) {
        std::optional<QString> parent = item->parentId();
        // Looks in ids, not in the growing result, so the order of the items does not matter and
        // only direct parents are added: a parent's own parent needs that parent to be in ids.
        if (parent && ids.contains(item->id())) out.insert(*std::move(parent));
    }
    return out;
}

}  // namespace oxlen
