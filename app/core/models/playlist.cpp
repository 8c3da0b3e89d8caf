/*
 * Maps playlist types to their stored names and back, and makes changed copies of a profile.
 */
#include "core/models/playlist.h"

namespace oxlen {

QString playlistTypeName(PlaylistType type) {
    switch (type) {
        case PlaylistType::xtream: return QStringLiteral("xtream");
        case PlaylistType::m3u: return QStringLiteral("m3u");
        case PlaylistType::stb: return QStringLiteral("stb");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("m3u");
}

// Compares exactly, case included, against playlistTypeName, so the two directions cannot
// disagree. A new type must also join this list.
std::optional<PlaylistType> playlistTypeFromName(QStringView name) {
    for (PlaylistType t : {PlaylistType::xtream, PlaylistType::m3u, PlaylistType::stb})
        if (name == playlistTypeName(t)) return t;
    return std::nullopt;
}

QString toText(PlaylistType type) {
    return QStringLiteral("PlaylistType.") + playlistTypeName(type);
}

// Fields not given keep their value; id and type cannot be changed this way.
PlaylistProfile PlaylistProfile::copyWith(const PlaylistProfileChanges& c) const {
    PlaylistProfile out = *this;
    if (c.name) out.name = *c.name;
    if (c.endpoint) out.endpoint = *c.endpoint;
    if (c.updatedAt) out.updatedAt = *c.updatedAt;
    if (c.isTrial) out.isTrial = *c.isTrial;
    if (c.status) out.status = *c.status;
    // One dereference removes only the outer optional, so an inner nullopt is assigned and clears
    // the date.
    if (c.expDate) out.expDate = *c.expDate;
    if (c.maxConnections) out.maxConnections = *c.maxConnections;
    if (c.activeConnections) out.activeConnections = *c.activeConnections;
    if (c.lastSyncedAt) out.lastSyncedAt = *c.lastSyncedAt;
    if (c.liveOutput) out.liveOutput = *c.liveOutput;
    return out;
}

}  // namespace oxlen
