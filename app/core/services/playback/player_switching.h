#pragma once

// How the player moves to another item: two episodes of one series switch in place (same player,
// same engine, same rate), every other move replaces the player; the neighbours of a channel in
// its list and of an episode in its series; and what an episode's end leads to. Pure parts.

#include "core/models/media.h"
#include "core/services/catalog/catalog_filter.h"
#include "core/services/playback/catchup_playback.h"

#include <optional>

namespace oxlen {

// True only when allowed, no catch-up window plays and both items are episodes of one series.
bool playerSwitchesInPlace(const std::optional<CatchupWindow>& window, bool allowed, const MediaItem& current,
                           const MediaItem& target);
// The rate carries over between episodes of one series; none otherwise (the new player plays at 1).
std::optional<double> playerCarriedRate(const MediaItem& current, const MediaItem& target, double rate);

struct ChannelSiblings {
    // The de-duplicated live list the channel was found in; empty when none.
    MediaList channels;
    MediaItemPtr previous;
    MediaItemPtr next;
};

// The neighbours of a live item: in the passed list when it holds the item, else in the item's
// group of the catalog's live items. No wrap-around; the first of two equal ids wins.
ChannelSiblings channelSiblings(const std::optional<MediaList>& list, const MediaItem& item,
                                const SharedMediaList& catalogLive);

// The sibling episodes of the item, and its next and previous episode, computed once per inputs
// (compared by identity).
class EpisodeNeighborsCache {
public:
    // The passed list when given, else the catalog's episodes of the item's series.
    const MediaList& siblings(const SharedMediaList& catalog, const std::optional<MediaList>& passed,
                              const MediaItemPtr& item);
    MediaItemPtr next(const SharedMediaList& catalog, const std::optional<MediaList>& passed, const MediaItemPtr& item);
    MediaItemPtr previous(const SharedMediaList& catalog, const std::optional<MediaList>& passed,
                          const MediaItemPtr& item);

private:
    bool computed_ = false;
    MediaItemPtr item_;
    const MediaItem* passedFirst_ = nullptr;
    qsizetype passedSize_ = -1;
    SharedMediaList catalog_;
    MediaList siblings_;
    std::optional<MediaItemPtr> next_;
    std::optional<MediaItemPtr> previous_;
};

enum class EpisodeEndAction { none, sleep, countdown, endCard };

struct EpisodeEndInputs {
    bool real = false;  // the attempt really played to its end
    bool isEpisode = false;
    bool sleepAtEndOfEpisode = false;
    bool inPip = false;
    bool autoNextEpisode = false;
    bool hasNext = false;
};
EpisodeEndAction episodeEndAction(const EpisodeEndInputs& in);

}  // namespace oxlen
