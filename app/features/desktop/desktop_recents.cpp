/*
 * Builds the short list in one pass, keeping the order of the input and skipping null items and
 * live channels. An item with nothing to resume is still listed, only without a resume item.
 */
#include "features/desktop/desktop_recents.h"

#include "core/services/app/library_facade.h"

#include <cmath>

namespace oxlen {

QList<DesktopRecent> desktopRecents(const MediaList& recent,
                                    const std::function<MediaItemPtr(const MediaItem& series)>& seriesResumeEpisode,
                                    const std::function<qint64(const MediaItem& item)>& resumePosition) {
    QList<DesktopRecent> out;
    for (const MediaItemPtr& item : recent) {
        if (!item || item->kind() == MediaKind::live) continue;
        MediaItemPtr candidate = item->kind() == MediaKind::series ? seriesResumeEpisode(*item) : item;
        const qint64 position = candidate && candidate->has(MediaItem::Text::url) ? resumePosition(*candidate) : 0;
        if (position < 1) candidate = nullptr;
        // A position of 1500 ms gives 2 s; 400 ms gives 0 s but keeps its resume item.
        const int seconds = candidate ? int(std::llround(double(position) / 1000.0)) : 0;
        out.append({item, candidate, seconds});
        // Stopping here also spares the episode and position lookups for later items.
        if (out.size() == kDesktopRecentLimit) break;
    }
    return out;
}

QList<DesktopRecent> desktopRecents(LibraryFacade& library) {
    return desktopRecents(
        library.recent(), [&library](const MediaItem& series) { return library.seriesResumeEpisode(series); },
        [&library](const MediaItem& item) { return library.resumePosition(item); });
}

}  // namespace oxlen
