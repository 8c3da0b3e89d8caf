#pragma once

// The channels of a category selection of the live screen, the saved lists that hold channels
// and unique channel numbers. Pure functions.

#include "core/models/media.h"
#include "core/models/saved_list.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace oxlen {

// Selection keys: none = all channels, U+0000 "fav" = My list, U+0000 "list:" + id = a saved
// list, any other text = a live group name. The NUL keeps them apart from every group name.
QString liveMyListKey();
QString liveSavedListKey(const QString& listId);
bool isLiveMyListKey(const std::optional<QString>& key);
// The saved list's id of a saved-list key, else none.
std::optional<QString> tvExtraListIdOf(const std::optional<QString>& key);

// none -> live itself; a group -> its items in live order; My list or a saved list -> the live
// items of `ids` in that order (unknown ids skipped, a repeated id gives its item twice).
MediaList tvLiveChannelsOf(const MediaList& live, const QStringList& ids, const std::optional<QString>& key);

struct TvLiveExtraList {
    MediaList channels;
    SavedList list;
};

// The saved lists, in order, that hold at least one live item, with those items in list order.
std::vector<TvLiveExtraList> tvLiveExtraLists(const MediaList& live, const std::vector<SavedList>& lists);

// A number for every distinct id, unique: stored numbers 1..9999 kept by their first holder, the
// rest counted on from the highest kept number in list order.
QHash<QString, int> tvChannelNumbers(const MediaList& items);

}  // namespace oxlen
