#pragma once

// A whole catalog's search split in chunks over the worker pool, for searches that must answer
// within a frame. Event loop only: the event loop waits (and takes part) while the chunks run, so
// the items' text caches, which only the event loop fills, hold still. The chunks read the keys
// already filled and leave every other item to the event loop, which finishes them afterwards.

#include "core/models/media.h"

#include <QStringList>

namespace oxlen {

class AppLocalizations;

// A catalog of up to this many items is searched on the event loop alone: waking the workers
// would cost more than they save.
inline constexpr qsizetype kSerialSearchLimit = 16384;
// Items a chunk of a bigger catalog takes: small enough that a worker the system holds up keeps
// few of them waiting.
inline constexpr qsizetype kParallelSearchChunk = 2048;

// The items whose mediaSearchText(l10n, item) matches every token (matchesSearchTokens), in the
// catalog's order.
MediaList matchingItems(const AppLocalizations& l10n, const MediaList& items, const QStringList& tokens);

}  // namespace oxlen
