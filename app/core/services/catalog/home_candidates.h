#pragma once

// The lists the home derives from the catalog: the newest titles (a partial selection in the
// order a full newest sort gives, so a new catalog costs one pass), the featured movie and the
// picks (the movies of the "vizyon" groups, else the newest twelve), the series shelf and the
// recently watched channels.

#include "core/models/media.h"

#include <QString>
#include <memory>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;

// The first `count` items of the list sorted by year, latest first, items that share a year in
// list order and items without a year last in list order.
MediaList newestOf(const MediaList& items, qsizetype count);

// `vision` when it holds any item, else the first 12 of `newest`.
MediaList visionMoviesOf(const MediaList& vision, const MediaList& newest);

// The featured movie (the first) and the picks (the rest): every movie whose group holds
// "vizyon" in any case, in list order, else the 12 newest. Each group text is judged once.
MediaList homeCandidatesOf(const MediaList& movies);

// The six newest series.
MediaList homeSeriesShelfOf(const MediaList& series);

// The live items among the recently played items (most recent first, as the catalog's id lookup
// found them), at most 8.
MediaList homeRecentChannelsOf(const MediaList& recent);

}  // namespace oxlen
