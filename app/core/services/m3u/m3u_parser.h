#pragma once

// The M3U and extended M3U parser: the text of a playlist, or a plain list of stream URLs,
// becomes its items in playlist order with stable ids, kinds, groups, logos, channel numbers
// and the per-stream HTTP headers the playlist declares.

#include "core/models/media.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace oxlen {

struct M3uPlaylist {
    MediaList items;  // never empty
};

// Playlists with more entries fail with M3uLoadException::tooLarge().
inline constexpr qsizetype kMaxM3uEntries = 400000;

// Fails with M3uLoadException::tooLarge() or ::noPlayableStream(). Pure; the per-entry work
// runs in parallel chunks on the worker pool, with the result of a sequential run.
M3uPlaylist parseM3uPlaylist(const QString& text);
// The same for the undecoded bytes, read as UTF-8 with malformed sequences as U+FFFD.
M3uPlaylist parseM3uPlaylistUtf8(QByteArrayView utf8);

// True when the bytes, read as lenient UTF-8, are empty or white space only.
bool isBlankPlaylistText(QByteArrayView utf8);

// A stream line without its "|name=value&..." header options; the line itself when it has none.
QString m3uPlaybackUrl(const QString& line);
QStringView m3uPlaybackUrl(QStringView line);

}  // namespace oxlen
