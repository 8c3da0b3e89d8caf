#pragma once

// The orders of a movie or series catalog.

#include "core/models/media.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;

enum class SortOption : std::uint8_t { defaultOrder, alphabetic, newest, rating };

// A new list of the same items, never the input list. Stable: equal items keep their input order.
// alphabetic: by sortKeyOf(name), equal keys by the plain names; newest: by year, latest first,
// items without a year last; rating: highest first, unrated items last.
SharedMediaList applyCatalogSort(const SharedMediaList& items, SortOption option);

// sortKeyOf(item.name()), computed once per item object and kept inside it. Event loop only.
const QString& catalogSortKeyOf(const MediaItem& item);

}  // namespace oxlen
