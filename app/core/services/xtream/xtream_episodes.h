#pragma once

// The episode list of a get_series_info reply.

#include "core/models/media.h"
#include "core/util/json.h"

#include <QString>

namespace oxlen::xtream {

// Episodes of the "episodes" value, season after season in the order the seasons first appear,
// each season by episode number when every episode has one. Items carry `seriesId` as parent.
MediaList parseSeriesEpisodes(const std::optional<json::Element>& episodes, const QString& seriesId);

}  // namespace oxlen::xtream
