#pragma once

// The order of a series' episodes. Season and episode numbers live only in names and groups
// ("S01E02", "1x02", "2. Sezon", "Bölüm 5", "Staffel 3", "Folge 7"); eight patterns read them with
// ECMAScript meaning without Unicode mode: ASCII \d and \b, ECMAScript \s, and case folding that
// never maps a non-ASCII letter to an ASCII one (ö/Ö and ü/Ü fold; "ſ" and the Kelvin sign do not).

#include "core/models/media.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace oxlen {

class EpisodeNavigation {
public:
    // 1 when no pattern gives a number.
    static int parseSeasonNumber(const MediaItem& item);
    // 0 when no pattern gives a number.
    static int parseEpisodeNumber(const MediaItem& item);
    static MediaList sortEpisodes(const MediaList& items);
    static MediaItemPtr findNextEpisode(const MediaItem& current, const MediaList& episodes);
    static MediaItemPtr findPreviousEpisode(const MediaItem& current, const MediaList& episodes);
    // The most recently played unfinished episode, else the last unfinished one in series order.
    static MediaItemPtr latestInProgressEpisode(const MediaList& episodes,
                                                const std::function<bool(const MediaItem&)>& isWatched,
                                                const std::function<qint64(const MediaItem&)>& resumePositionMs,
                                                const QStringList& recentIds);

    // The number the patterns find in a name or a group, by pattern name ("titleEpisode", ...).
    static std::optional<int> numberOf(const QString& text, const char* pattern);
};

}  // namespace oxlen
