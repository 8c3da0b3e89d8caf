#pragma once

// Fills the movies, series and episodes of an M3U catalog that was exported from an Xtream
// account with that account's metadata: posters, descriptions, years, genres, durations and
// ratings. Items match by the stream id in their address or by a unique title key.

#include "core/models/media.h"
#include "core/services/xtream/xtream_service.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace oxlen {

struct M3uEnrichmentResult {
    // Same length and order as the input; an item that gains nothing is the very same object.
    MediaList items;
    // Logo keys (m3uLogoKey) of the input items that had an image of their own.
    QSet<QString> m3uLogoIds;
};

// Never fails: without Xtream credentials in the address, when cancelled, or on any failure the
// items come back unchanged. At most 60 series are asked for, those of `prioritySeriesKeys`
// (title keys) first.
QFuture<M3uEnrichmentResult> enrichM3uWithXtreamMetadata(XtreamService& service, const MediaList& items,
                                                         const QString& playlistUrl,
                                                         std::function<bool()> isCancelled = {},
                                                         const QStringList& prioritySeriesKeys = {});

// Reads the stored "enrichment done" flag of a source.
using M3uEnrichmentFlagReader = std::function<QFuture<bool>(const QString& sourceId)>;

// Whether a stored catalog should be enriched in the background: not once the source's flag is
// set, otherwise when it holds a series and an episode. Never fails: a flag that cannot be read
// gives false (no background work on a store that does not answer).
QFuture<bool> needsM3uCacheEnrichment(const M3uEnrichmentFlagReader& isEnrichmentDone, const QString& sourceId,
                                      const MediaList& items, QObject* context);

}  // namespace oxlen
