/*
 * Derives the home lists from catalog lists in single passes that keep pointers to the same items.
 * The movie candidates and the series shelf share one bounded selection by year: movies use it
 * only when no group matches, series always. The recent channels are a filtered copy that ends at
 * its limit.
 */
#include "core/services/catalog/home_candidates.h"

#include "core/services/catalog/catalog_filter.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace oxlen {

namespace {

constexpr qsizetype kVisionFallback = 12;
constexpr qsizetype kSeriesShelf = 6;
constexpr qsizetype kRecentChannels = 8;

bool isVisionGroup(const QString& group) {
    return group.contains(QLatin1String("vizyon"), Qt::CaseInsensitive);
}

}  // namespace

MediaList newestOf(const MediaList& items, qsizetype count) {
    // The selection below relies on a positive count: with 0 it would read the back of an empty
    // vector.
    if (count <= 0) return {};
    // The best `count` so far as (year, position), best first: a later item with the same year
    // never displaces an earlier one, so the order is the stable sort's.
    struct Entry {
        int year;
        qsizetype position;
    };
    const auto better = [](const Entry& a, const Entry& b) {
        return a.year != b.year ? a.year > b.year : a.position < b.position;
    };
    std::vector<Entry> best;
    // One extra slot, since a new entry goes in before the worst one is dropped.
    best.reserve(std::size_t(count) + 1);
    MediaItem::Utf8Scratch scratch;
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        const MediaItem& item = *items[std::size_t(i)];
        const int year = CatalogFilter::yearIn(item.utf8(MediaItem::Text::year, scratch)).value_or(0);
        const Entry entry{year, i};
        // Once full, an entry must beat the current last one. With count 2 and years 2020, 2021,
        // 2020, the third loses to the first on position and is skipped.
        if (qsizetype(best.size()) == count && !better(entry, best.back())) continue;
        best.insert(std::upper_bound(best.begin(), best.end(), entry, better), entry);
        if (qsizetype(best.size()) > count) best.pop_back();
    }
    MediaList out;
    out.reserve(best.size());
    for (const Entry& entry : best) out.push_back(items[std::size_t(entry.position)]);
    return out;
}

MediaList visionMoviesOf(const MediaList& vision, const MediaList& newest) {
    if (!vision.empty()) return vision;
    // The smaller of the two sizes keeps the end iterator inside a list shorter than 12.
    return MediaList(newest.begin(), newest.begin() + std::min<qsizetype>(kVisionFallback, newest.size()));
}

MediaList homeCandidatesOf(const MediaList& movies) {
    // Groups are shared texts: the verdict is kept per shared key, and per text for the rest.
    std::vector<std::int8_t> byKey;
    QHash<QString, bool> byText;
    MediaList vision;
    for (const MediaItemPtr& item : movies) {
        const int key = item->groupKey();
        bool match = false;
        if (key == 0) {
            match = false;
        } else if (key > 0) {
            // The table grows to the highest key met; -1 marks a key not judged yet, apart from 0
            // for no match and 1 for a match.
            if (std::size_t(key) >= byKey.size()) byKey.resize(std::size_t(key) + 1, -1);
            std::int8_t& verdict = byKey[std::size_t(key)];
            if (verdict < 0) verdict = isVisionGroup(MediaItem::groupOfKey(key)) ? 1 : 0;
            match = verdict == 1;
        } else {
            // Negative keys cannot index the table, so their verdicts are kept by the group text
            // itself.
            const QString group = item->group();
            auto it = byText.constFind(group);
            if (it == byText.cend()) it = byText.insert(group, isVisionGroup(group));
            match = *it;
        }
        if (match) vision.push_back(item);
    }
    if (!vision.empty()) return vision;
    // The vision list is empty here, so this returns the newest movies, and that selection is made
    // only when needed.
    return visionMoviesOf(vision, newestOf(movies, kVisionFallback));
}

MediaList homeSeriesShelfOf(const MediaList& series) {
    return newestOf(series, kSeriesShelf);
}

MediaList homeRecentChannelsOf(const MediaList& recent) {
    MediaList out;
    for (const MediaItemPtr& item : recent) {
        // Null entries and other kinds are skipped without counting towards the limit.
        if (!item || item->kind() != MediaKind::live) continue;
        out.push_back(item);
        if (qsizetype(out.size()) == kRecentChannels) break;
    }
    return out;
}

}  // namespace oxlen
