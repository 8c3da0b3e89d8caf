#pragma once

// A whole catalog's search split in chunks over the worker pool, for searches that must answer
// within a frame. Event loop only: the event loop waits (and takes part) while the chunks run, so
// the items' text caches, which only the event loop fills, hold still. The chunks read the keys
// already filled and leave every other item to the event loop, which finishes them afterwards.

#include "core/models/media.h"

#include <QStringList>

namespace oxlen {

class AppLocalizations;

// Items a chunk takes; a catalog of up to this many is searched on the event loop alone.
inline constexpr qsizetype kParallelSearchChunk = 8192;

// The items whose mediaSearchText(l10n, item) matches every token (matchesSearchTokens), in the
// catalog's order.
MediaList matchingItems(const AppLocalizations& l10n, const MediaList& items, const QStringList& tokens);

}  // namespace oxlen
