/*
 * Picks the episode that playing a series starts with, and numbers episodes within their seasons.
 * The choice goes through three stages, each reached when the one before gives nothing: an episode
 * in progress, the successor of the last played one, the first in navigation order. The cache in
 * front of it reads every episode's position and watched mark on each call, but repeats the
 * sorting and searching only when one of its inputs differs.
 */
#include "core/services/library/series_resume_target.h"

#include "core/services/library/episode_navigation.h"

namespace oxlen {

SeriesResumeTargetPtr seriesResumeTarget(const MediaList& episodes, const IsWatched& isWatched,
                                         const QStringList& recentIds, const QHash<QString, qint64>& positions) {
    if (episodes.empty()) return nullptr;
    const auto positionOf = [&](const MediaItem& item) { return positions.value(item.id(), 0); };
    if (MediaItemPtr inProgress =
            EpisodeNavigation::latestInProgressEpisode(episodes, isWatched, positionOf, recentIds))
        return std::make_shared<const SeriesResumeTarget>(
            SeriesResumeTarget{inProgress, true, positionOf(*inProgress)});

    const MediaList ordered = EpisodeNavigation::sortEpisodes(episodes);
    QHash<QString, MediaItemPtr> byId;
    for (const MediaItemPtr& e : ordered) byId.insert(e->id(), e);  // the last of equal ids wins
    MediaList played;
    // Keeps the order of recentIds, so played.front() is the first recent id that belongs to this
    // series.
    for (const QString& id : recentIds)
        if (const auto it = byId.constFind(id); it != byId.cend()) played.push_back(*it);

    bool allWatched = true;
    for (const MediaItemPtr& e : ordered) allWatched = allWatched && isWatched(*e);
    // With E1 and E2 watched and E2 played last, E3 starts from 0. If the last played episode ends
    // the list, or everything is watched, the first episode is used.
    if (!allWatched && !played.empty() && isWatched(*played.front())) {
        const auto at = std::find(ordered.begin(), ordered.end(), played.front());
        if (at != ordered.end() && at + 1 != ordered.end())
            return std::make_shared<const SeriesResumeTarget>(SeriesResumeTarget{*(at + 1), false, 0});
    }
    return std::make_shared<const SeriesResumeTarget>(SeriesResumeTarget{ordered.front(), false, 0});
}

SeriesResumeTargetPtr SeriesResumeTargetCache::resolve(const std::shared_ptr<const MediaList>& episodes,
                                                       const IsWatched& isWatched, const QStringList& recentIds,
                                                       const QHash<QString, qint64>& positions) {
    if (!episodes || episodes->empty()) return nullptr;
    std::vector<std::pair<qint64, bool>> signature;
    signature.reserve(episodes->size());
    for (const MediaItemPtr& e : *episodes) signature.emplace_back(positions.value(e->id(), 0), isWatched(*e));
    // The list is compared by pointer; holding episodes_ keeps the old list alive, so a new one
    // cannot reuse its address and pass for it.
    if (episodes == episodes_ && recentIds == recentIds_ && signature == signature_) return target_;
    episodes_ = episodes;
    recentIds_ = recentIds;
    signature_ = std::move(signature);
    target_ = seriesResumeTarget(*episodes, isWatched, recentIds, positions);
    return target_;
}

EpisodeGroups::EpisodeGroups(const MediaList& episodes) {
    for (const MediaItemPtr& e : EpisodeNavigation::sortEpisodes(episodes)) {
        const int season = EpisodeNavigation::parseSeasonNumber(*e);
        MediaList& list = seasons_[season];
        list.push_back(e);
        QHash<QString, int>& ordinals = ordinals_[season];
        const QString id = e->id();
        // Ordinals are 1-based because the episode is already appended; a repeated id at places 1
        // and 3 keeps 1.
        if (!ordinals.contains(id)) ordinals.insert(id, int(list.size()));
    }
}

int EpisodeGroups::numberOf(const MediaItem& episode) const {
    const int number = EpisodeNavigation::parseEpisodeNumber(episode);
    if (number > 0) return number;
    return ordinals_.value(EpisodeNavigation::parseSeasonNumber(episode)).value(episode.id(), 1);
}

}  // namespace oxlen
