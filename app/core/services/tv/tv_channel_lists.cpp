/*
 * Selects live channels by key, finds the saved lists worth showing and assigns channel numbers. A
 * selection is either a scan of the live list, which keeps its order, or a lookup of ids through a
 * temporary map, which keeps the order of the ids. Nothing is stored between calls.
 */
#include "core/services/tv/tv_channel_lists.h"

#include <QSet>

namespace oxlen {

namespace {
const QString kListPrefix = QString(QChar(u'\0')) + QStringLiteral("list:");

// Insert replaces, so when two live items share an id the later one is found.
QHash<QString, MediaItemPtr> byId(const MediaList& live) {
    QHash<QString, MediaItemPtr> map;
    map.reserve(qsizetype(live.size()));
    for (const auto& item : live) map.insert(item->id(), item);
    return map;
}

MediaList mapped(const QHash<QString, MediaItemPtr>& map, const QStringList& ids) {
    MediaList out;
    for (const auto& id : ids) {
        const auto it = map.constFind(id);
        if (it != map.constEnd()) out.push_back(*it);
    }
    return out;
}
}  // namespace

QString liveMyListKey() {
    return QString(QChar(u'\0')) + QStringLiteral("fav");
}

QString liveSavedListKey(const QString& listId) {
    return kListPrefix + listId;
}

bool isLiveMyListKey(const std::optional<QString>& key) {
    return key && *key == liveMyListKey();
}

// Cuts off the whole prefix, so the key of list "7" gives "7" back; a key that is the bare prefix
// gives an empty id, not none.
std::optional<QString> tvExtraListIdOf(const std::optional<QString>& key) {
    if (!key || !key->startsWith(kListPrefix)) return std::nullopt;
    return key->mid(kListPrefix.size());
}

MediaList tvLiveChannelsOf(const MediaList& live, const QStringList& ids, const std::optional<QString>& key) {
    if (!key) return live;
    // Any key that is neither My list nor a saved list counts as a group name, and `ids` is then
    // ignored.
    if (!isLiveMyListKey(key) && !tvExtraListIdOf(key)) {
        MediaList out;
        for (const auto& item : live)
            if (item->textEquals(MediaItem::Text::group, *key)) out.push_back(item);
        return out;
    }
    return mapped(byId(live), ids);
}

std::vector<TvLiveExtraList> tvLiveExtraLists(const MediaList& live, const std::vector<SavedList>& lists) {
    std::vector<TvLiveExtraList> out;
    if (lists.empty()) return out;
    const auto map = byId(live);
    for (const auto& list : lists) {
        MediaList channels = mapped(map, list.items);
        if (!channels.empty()) out.push_back({std::move(channels), list});
    }
    return out;
}

// Works in two passes so that every stored number is reserved before any is made up; a single pass
// could hand out a number that a later channel holds.
QHash<QString, int> tvChannelNumbers(const MediaList& items) {
    QHash<QString, int> numbers;
    QSet<int> taken;
    QSet<QString> seen;
    std::vector<bool> kept(items.size(), false);
    int highest = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString id = items[i]->id();
        // Only the first item of an id can keep its stored number; later ones are not looked at.
        if (seen.contains(id)) continue;
        seen.insert(id);
        const int n = items[i]->channelNumber();
        if (n >= 1 && n <= 9999 && !taken.contains(n)) {
            taken.insert(n);
            numbers.insert(id, n);
            kept[i] = true;
            highest = std::max(highest, n);
        }
    }
    // With stored numbers 5, 5 and 0 on three ids, the first keeps 5 and the others get 6 and 7.
    // The result may exceed 9999.
    int counter = highest;
    for (size_t i = 0; i < items.size(); ++i) {
        if (kept[i]) continue;
        // Advances for repeated items as well, so gaps can appear, but no number is used twice.
        ++counter;
        const QString id = items[i]->id();
        if (!numbers.contains(id)) numbers.insert(id, counter);
    }
    return numbers;
}

}  // namespace oxlen
