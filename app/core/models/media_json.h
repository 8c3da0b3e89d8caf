#pragma once

// The stored form of items (the JSON of catalogs and saved records). Apart from media.h so that
// screens and most services see items without the JSON libraries.

#include "core/models/media.h"
#include "core/util/json.h"

#include <optional>

namespace oxlen {

// One item as a JSON object, into a larger document (MediaItem::toJson gives it on its own).
void writeJson(json::Writer& writer, const MediaItem& item);
// The stored-form reader: tolerant of missing, null and mistyped fields.
MediaItem mediaItemFromJson(json::Element value);

// The stored-header reader: an object of texts, unknown names and invalid values skipped.
MediaHeaders readStoredHeaders(const std::optional<json::Element>& value);

// 1..9999, or 0: integers, integral finite reals, trimmed digit texts.
int channelNumberFromJson(const std::optional<json::Element>& value);
// Above 0, or 0: integers, finite reals truncated, integer texts. No upper bound: date arithmetic
// on the result must clamp.
int archiveDaysFromJson(const std::optional<json::Element>& value);

}  // namespace oxlen
