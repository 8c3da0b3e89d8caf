#pragma once

// Which episode playing a whole series starts, and the seasons a series page lists.

#include "core/models/media.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace oxlen {

struct SeriesResumeTarget {
    MediaItemPtr episode;
    bool resume = false;
    qint64 position = 0;  // ms; 0 unless resuming
};
using SeriesResumeTargetPtr = std::shared_ptr<const SeriesResumeTarget>;

using IsWatched = std::function<bool(const MediaItem&)>;

// The most recent unfinished episode, resumed; else the episode after the most recently played
// one when that one is watched and not the last; else the first episode. None without episodes.
SeriesResumeTargetPtr seriesResumeTarget(const MediaList& episodes, const IsWatched& isWatched,
                                         const QStringList& recentIds, const QHash<QString, qint64>& positions);

// The last target of a page, computed again only when the episode list object, the recent ids or
// an episode's position or watched mark changed.
class SeriesResumeTargetCache {
public:
    // `episodes` must stay alive while the cache compares against it.
    SeriesResumeTargetPtr resolve(const std::shared_ptr<const MediaList>& episodes, const IsWatched& isWatched,
                                  const QStringList& recentIds, const QHash<QString, qint64>& positions);

private:
    std::shared_ptr<const MediaList> episodes_;
    QStringList recentIds_;
    // Per episode in list order: its position and its watched mark, compared as pairs (a position
    // may be any 64-bit value the store holds).
    std::vector<std::pair<qint64, bool>> signature_;
    SeriesResumeTargetPtr target_;
};

// A series' episodes by season (ascending), each season in navigation order.
class EpisodeGroups {
public:
    explicit EpisodeGroups(const MediaList& episodes);

    const std::map<int, MediaList>& seasons() const { return seasons_; }
    // The number shown for an episode: the one in its title, else its place in its season, else 1.
    int numberOf(const MediaItem& episode) const;

private:
    std::map<int, MediaList> seasons_;
    QHash<int, QHash<QString, int>> ordinals_;
};

}  // namespace oxlen
