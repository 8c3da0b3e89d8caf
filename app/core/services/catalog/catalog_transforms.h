#pragma once

// The M3U catalog normalisation: synthetic series built from episode titles, and the title keys
// derived from M3U names. Pure functions over immutable items; any thread.

#include "core/models/media.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <utility>

namespace oxlen {

// The prefix of every synthetic series id.
inline constexpr QStringView kM3uSeriesIdPrefix = u"m3u-series-v2-";

// Catalogs above this many items are normalised on a worker.
inline constexpr std::size_t kM3uNormalizeInlineLimit = 2000;

// The series name of an episode title: provider prefix, all-day marker and episode tail gone;
// a title with nothing to strip is prefixed with its group (less a trailing series word).
QString m3uSeriesName(const QString& name, const QString& group);

// The comparison key of a series name: lower case, Turkish letters folded to ASCII, provider
// prefix, year and all-day marker gone, every non-ASCII-word character removed, spaces single.
QString canonicalSeriesKey(const QString& name);

// "m3u-series-v2-" and the stable hash of the key (the key, not the name).
QString m3uSeriesIdFor(const QString& key);
// The same from the hash value (stableHash64Value of the key).
QString m3uSeriesIdForHash(std::uint64_t hash);

// The title key with which M3U items are matched to Xtream metadata.
QString normalizeForMetadataMatching(const QString& title);

// Items per group, groups in order of first occurrence.
QList<std::pair<QString, qsizetype>> countItemsByGroup(const MediaList& items);

// The logo key of an item ("<id>_<url>"), as held in the set of items whose image came from the
// playlist itself.
QString m3uLogoKey(const MediaItem& item);

// The logo keys of the episodes that have an image: the set to normalise a stored catalog with when
// no enrichment tells which images came from the playlist.
QSet<QString> m3uLogoIdsOfEpisodes(const MediaList& items);

// The catalog rebuilt with its episodes tied to synthetic series: the other items in input
// order, then the series in order of first appearance, then the episodes series by series.
// Earlier synthetic series (series without url) are dropped and rebuilt, so the function gives
// its own output back unchanged. `m3uLogoIds` names the items whose image is the playlist's own.
MediaList normalizeM3u(const MediaList& items, const QSet<QString>& m3uLogoIds);

bool shouldNormalizeM3uOnWorker(const MediaList& items);

// normalizeM3u on a worker thread; the arguments are copied to it (the items are shared, never
// changed).
QFuture<MediaList> normalizeM3uOnWorker(MediaList items, QSet<QString> m3uLogoIds);

}  // namespace oxlen
