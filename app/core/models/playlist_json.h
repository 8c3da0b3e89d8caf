#pragma once

// The stored form of playlist profiles. Apart from playlist.h so that its includers do without
// the JSON libraries.

#include "core/models/playlist.h"
#include "core/util/json.h"

#include <QDateTime>

#include <optional>

namespace oxlen {

// One profile as a JSON object, into a larger document (PlaylistProfile::toJson gives it on its own).
void writeJson(json::Writer& writer, const PlaylistProfile& profile);
PlaylistProfile playlistProfileFromJson(json::Element value);

// The date reader of stored records: missing or null is absent, else the text form parsed.
std::optional<QDateTime> readDate(const std::optional<json::Element>& value);

}  // namespace oxlen
