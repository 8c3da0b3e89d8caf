#pragma once

// The sidebar's recently opened movies and series: the application's recent items (most recent
// first) without live channels, at most three, each with what a click plays (the movie itself, or
// the series' episode to resume, when it has a stream address and a saved position of at least
// 1 ms) and that position in whole seconds, halves away from zero.

#include "core/models/media.h"

#include <QList>

#include <functional>

namespace oxlen {

class LibraryFacade;

struct DesktopRecent {
    MediaItemPtr item;
    MediaItemPtr resumeItem;  // null when a click opens the item instead
    int resumeSeconds = 0;    // 0 without resumeItem

    // Same items (by identity) and the same position.
    bool operator==(const DesktopRecent&) const = default;
};

inline constexpr int kDesktopRecentLimit = 3;

// `seriesResumeEpisode` answers the series' episode to resume (null for none) from the episode
// lists already held; `resumePosition` the saved position in milliseconds.
QList<DesktopRecent> desktopRecents(const MediaList& recent,
                                    const std::function<MediaItemPtr(const MediaItem& series)>& seriesResumeEpisode,
                                    const std::function<qint64(const MediaItem& item)>& resumePosition);
QList<DesktopRecent> desktopRecents(LibraryFacade& library);

}  // namespace oxlen
