#pragma once

// The texts of the compact detail screens' headers and details block: the meta lines, the rating
// line, the description and the credits, and whether there is anything to show at all.

#include "core/models/media.h"
#include "core/services/xtream/xtream_details.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace oxlen {

class AppTexts;
class EpisodeGroups;

using OptionalDetails = std::optional<XtreamDetails>;

// The item's description, or the details' plot, director, cast or release date. Genre, runtime
// and backdrop do not count.
bool hasCatalogDetailsInfo(const MediaItem& item, const OptionalDetails& details);

// Year, genre (the item's, else the details') and duration (the item's text, else the details'
// runtime in minutes), the non-empty ones joined with " • ".
QString movieHeaderMeta(const AppTexts& texts, const MediaItem& item, const OptionalDetails& details);
// Year, genre and, once known, the number of seasons, joined with " · ".
QString seriesHeaderMeta(const AppTexts& texts, const MediaItem& item, const OptionalDetails& details,
                         std::optional<int> seasonCount);
// "★ 7.5" for a rating above 0, else empty.
QString catalogRatingText(const MediaItem& item);
// The item's description, else the details'.
QString catalogDescription(const MediaItem& item, const OptionalDetails& details);
// { label, value, labelHtml, valueHtml } for the director, the cast and the release date the
// details have (the Html forms escaped, for a styled line built only from them).
QVariantList catalogCredits(const AppTexts& texts, const OptionalDetails& details);
// "S<season> E<number>", neither padded.
QString catalogEpisodeCode(const AppTexts& texts, const MediaItem& episode, const EpisodeGroups& groups);

}  // namespace oxlen
