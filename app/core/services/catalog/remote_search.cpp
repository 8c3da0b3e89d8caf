/*
 * Filters the remote hits through a set of the ids seen so far, keeping the order of both lists.
 */
#include "core/services/catalog/remote_search.h"

#include <QSet>

namespace oxlen {

MediaList mergeRemoteResults(MediaList local, const MediaList& remote) {
    if (remote.empty()) return local;
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(local.size() + remote.size()));
    for (const MediaItemPtr& item : local) ids.insert(item->id());
    local.reserve(local.size() + remote.size());
    for (const MediaItemPtr& item : remote) {
        if (ids.contains(item->id())) continue;
        // Makes a later remote item with this id a duplicate too.
        ids.insert(item->id());
        local.push_back(item);
    }
    return local;
}

}  // namespace oxlen
