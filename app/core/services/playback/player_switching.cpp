/*
 * Works out where the player can go from the current item. sameSeries decides both the switch in
 * place and the carried rate, so the two agree. Channel neighbours are found by reducing a list to
 * distinct live items and then locating the id in it. Episode neighbours go through
 * EpisodeNeighborsCache, where siblings checks the inputs and drops outdated answers before next
 * or previous fills its own.
 */
#include "core/services/playback/player_switching.h"

#include "core/services/library/episode_navigation.h"

#include <QSet>

namespace oxlen {

namespace {

bool sameSeries(const MediaItem& current, const MediaItem& target) {
    if (current.kind() != MediaKind::episode || target.kind() != MediaKind::episode) return false;
    const std::optional<QString> parent = current.parentId();
    // The test of parent keeps two episodes without a series from matching, since two empty
    // optionals compare equal.
    return parent && parent == target.parentId();
}

MediaList liveDeduplicated(const MediaList& items, const std::function<bool(const MediaItem&)>& keep) {
    MediaList channels;
    QSet<QString> seen;
    for (const MediaItemPtr& entry : items) {
        // Refused entries are dropped before their id is recorded, so they do not hide a later
        // entry with the same id that keep accepts.
        if (!entry || entry->kind() != MediaKind::live || !keep(*entry)) continue;
        const QString id = entry->id();
        if (seen.contains(id)) continue;
        seen.insert(id);
        channels.push_back(entry);
    }
    return channels;
}

// With channels a, b and c, the id b gives a and c, while a has no previous. An id that is not
// found gives an empty result, list included.
ChannelSiblings around(MediaList channels, const QString& id) {
    ChannelSiblings siblings;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i]->id() != id) continue;
        if (i > 0) siblings.previous = channels[i - 1];
        if (i + 1 < channels.size()) siblings.next = channels[i + 1];
        // Moved last, because the neighbours are read from the list before it is given away.
        siblings.channels = std::move(channels);
        return siblings;
    }
    return {};
}

}  // namespace

bool playerSwitchesInPlace(const std::optional<CatchupWindow>& window, bool allowed, const MediaItem& current,
                           const MediaItem& target) {
    return allowed && !window && sameSeries(current, target);
}

std::optional<double> playerCarriedRate(const MediaItem& current, const MediaItem& target, double rate) {
    if (sameSeries(current, target)) return rate;
    return std::nullopt;
}

ChannelSiblings channelSiblings(const std::optional<MediaList>& list, const MediaItem& item,
                                const SharedMediaList& catalogLive) {
    if (item.kind() != MediaKind::live) return {};
    const QString id = item.id();
    if (list) {
        const bool holds = std::any_of(list->begin(), list->end(),
                                       [&](const MediaItemPtr& entry) { return entry && entry->id() == id; });
        if (holds) {
            ChannelSiblings siblings = around(liveDeduplicated(*list, [](const MediaItem&) { return true; }), id);
            // The item is in the list but not as a channel: no neighbours, and the list stays.
            if (siblings.channels.empty())
                siblings.channels = liveDeduplicated(*list, [](const MediaItem&) { return true; });
            return siblings;
        }
    }
    if (!catalogLive) return {};
    MediaItemPtr found;
    for (const MediaItemPtr& entry : *catalogLive)
        if (entry && entry->kind() == MediaKind::live && entry->id() == id) {
            found = entry;
            break;
        }
    if (!found) return {};
    // Read from the catalog's entry rather than from the item passed in, so the filter compares
    // catalog groups with one another.
    const QString group = found->group();
    return around(liveDeduplicated(*catalogLive, [&](const MediaItem& entry) { return entry.group() == group; }), id);
}

const MediaList& EpisodeNeighborsCache::siblings(const SharedMediaList& catalog, const std::optional<MediaList>& passed,
                                                 const MediaItemPtr& item) {
    const MediaItem* passedFirst = passed && !passed->empty() ? passed->front().get() : nullptr;
    // -1 tells no list apart from an empty one, which has size 0 and a null first entry as well.
    const qsizetype passedSize = passed ? qsizetype(passed->size()) : -1;
    if (computed_ && item_ == item && catalog_ == catalog && passedFirst_ == passedFirst && passedSize_ == passedSize)
        return siblings_;
    computed_ = true;
    item_ = item;
    catalog_ = catalog;
    passedFirst_ = passedFirst;
    passedSize_ = passedSize;
    // Both answers belong to the old inputs, so they go together with the old list.
    next_.reset();
    previous_.reset();
    siblings_.clear();
    // A passed list wins even when it is empty; the catalog is consulted only when none was
    // passed.
    if (passed) {
        siblings_ = *passed;
    } else if (catalog && item) {
        const std::optional<QString> parent = item->parentId();
        for (const MediaItemPtr& entry : *catalog)
            if (entry && entry->kind() == MediaKind::episode && parent && entry->parentId() == parent)
                siblings_.push_back(entry);
    }
    return siblings_;
}

MediaItemPtr EpisodeNeighborsCache::next(const SharedMediaList& catalog, const std::optional<MediaList>& passed,
                                         const MediaItemPtr& item) {
    const MediaList& episodes = siblings(catalog, passed, item);
    // siblings has to run first, as it clears next_ when the inputs changed. A null pointer inside
    // a set optional means the search found nothing, so a series' last episode is not searched
    // again on each call.
    if (!next_) next_ = item ? EpisodeNavigation::findNextEpisode(*item, episodes) : nullptr;
    return *next_;
}

MediaItemPtr EpisodeNeighborsCache::previous(const SharedMediaList& catalog, const std::optional<MediaList>& passed,
                                             const MediaItemPtr& item) {
    const MediaList& episodes = siblings(catalog, passed, item);
    if (!previous_) previous_ = item ? EpisodeNavigation::findPreviousEpisode(*item, episodes) : nullptr;
    return *previous_;
}

// The order of the checks is the priority. Sleep comes before the episode and picture-in-picture
// checks, so it applies to other items and in that mode too. An episode with autoNextEpisode and
// hasNext set, not in picture-in-picture and without sleep, gives countdown; without hasNext it
// gives endCard.
EpisodeEndAction episodeEndAction(const EpisodeEndInputs& in) {
    if (!in.real) return EpisodeEndAction::none;
    if (in.sleepAtEndOfEpisode) return EpisodeEndAction::sleep;
    if (!in.isEpisode || in.inPip) return EpisodeEndAction::none;
    if (!in.autoNextEpisode || !in.hasNext) return EpisodeEndAction::endCard;
    return EpisodeEndAction::countdown;
}

}  // namespace oxlen
