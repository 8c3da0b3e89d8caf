#pragma once

// Readers of Xtream stream and playlist URLs: the account behind an M3U playlist URL, the
// application's own reference for a credential-bearing stream URL, stream ids, and the id map
// that carries watch state over when an M3U source becomes an Xtream source.

#include "core/models/media.h"

#include <QHash>
#include <QString>

#include <optional>

namespace oxlen {

// The Xtream account hidden in an M3U playlist URL. `server` carries no credentials.
struct M3uXtreamAccount {
    QString password;
    QString server;
    QString username;
};

std::optional<M3uXtreamAccount> m3uCredentials(const QString& url);

// "oxlen-xtream://<kind>/<segments after the password>" for an http(s) URL whose path holds
// "live", "movie" or "series" followed by user, password and at least one more segment.
std::optional<QString> legacyXtreamUrl(const QString& url);

// The stream id (as spelled, leading zeros and all) of an oxlen-xtream reference or of an Xtream
// stream URL.
std::optional<QString> extractXtreamStreamId(const QString& url);

// M3U item ids to the ids of the same streams in an Xtream catalog loaded from `server`: pairs of
// equal kind and stream id that occur once in the Xtream catalog, and only when the playlist URL's
// account lives on the origin of `server`. `xtreamItems` holds the catalog's live, movie and
// series items in that order.
QHash<QString, QString> buildStreamIdMapping(const QString& playlistUrl, const MediaList& items,
                                             const MediaList& xtreamItems, const QString& server);

}  // namespace oxlen
