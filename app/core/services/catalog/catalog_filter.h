#pragma once

// The criteria that narrow a movie or series catalog, and the genre and decade choices offered
// for them. A filter is immutable and shared; a new one is made for every change, so callers may
// tell a change by identity.

#include "core/models/media.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;

enum class WatchFilter : std::uint8_t { any, watched, unwatched };

class CatalogFilter;
using CatalogFilterPtr = std::shared_ptr<const CatalogFilter>;

// The arguments of CatalogFilter::copyWith: an omitted field keeps its value; the inner optional
// of genre, decade and minimum rating may be empty, which clears that criterion.
struct CatalogFilterChanges {
    std::optional<std::optional<QString>> genre;
    std::optional<std::optional<int>> decade;
    std::optional<std::optional<double>> minRating;
    std::optional<WatchFilter> watch;
    std::optional<bool> downloadedOnly;
};

// A genre choice: the lower-case token and the first spelling met in the catalog.
struct GenreChoice {
    QString key;
    QString label;
    friend bool operator==(const GenreChoice&, const GenreChoice&) = default;
};

class CatalogFilter {
public:
    static constexpr int kMaxGenreChoices = 40;

    // The one filter without criteria: the same object every time.
    static const CatalogFilterPtr& empty();

    const std::optional<QString>& genre() const { return genre_; }
    const std::optional<int>& decade() const { return decade_; }
    const std::optional<double>& minRating() const { return minRating_; }
    WatchFilter watch() const { return watch_; }
    bool downloadedOnly() const { return downloadedOnly_; }

    int activeCount() const;
    bool isActive() const { return activeCount() != 0; }

    CatalogFilterPtr copyWith(const CatalogFilterChanges& changes) const;

    // The items passing every criterion in use, in input order; the input list itself while the
    // filter is inactive. `watchedIds` must already hold the parents of watched episodes.
    SharedMediaList apply(const SharedMediaList& items, const QSet<QString>& downloadedIds,
                          const QSet<QString>& watchedIds) const;

    // The year of an item: the first "19dd" or "20dd" in its year text, anywhere in it.
    static std::optional<int> yearOf(const MediaItem& item);
    static std::optional<int> yearIn(QByteArrayView utf8);
    // The lower-case genre tokens of a genre text, split at "," "/" "|" ";".
    static QSet<QString> genreTokens(const QString& genreText);
    // At most 40 choices, the most frequent first, equal counts by key.
    static std::vector<GenreChoice> genresOf(const MediaList& items);
    // The decades present, newest first.
    static std::vector<int> decadesOf(const MediaList& items);
    // The ids extended with the parent ids of the items among them (a watched episode makes its
    // series count as watched).
    static QSet<QString> withParents(const QSet<QString>& ids, const MediaList& items);

    CatalogFilter() = default;
    CatalogFilter(std::optional<QString> genre, std::optional<int> decade, std::optional<double> minRating,
                  WatchFilter watch, bool downloadedOnly)
        : genre_(std::move(genre)),
          decade_(decade),
          minRating_(minRating),
          watch_(watch),
          downloadedOnly_(downloadedOnly) {}

private:
    bool passes(const MediaItem& item, const QSet<QString>& downloadedIds, const QSet<QString>& watchedIds) const;

    std::optional<QString> genre_;
    std::optional<int> decade_;
    std::optional<double> minRating_;
    WatchFilter watch_ = WatchFilter::any;
    bool downloadedOnly_ = false;
};

}  // namespace oxlen
