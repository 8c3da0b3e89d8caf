#pragma once

#include "core/models/playlist.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace oxlen::test {

// A saved source as the tests store it: named "Kaynak <id>" unless a name is given, updated at a
// fixed time.
inline PlaylistProfile profileOf(const QString& id, PlaylistType type, const QString& endpoint,
                                 const std::optional<QString>& name = std::nullopt) {
    PlaylistProfile p;
    p.id = id;
    p.name = name ? *name : "Kaynak " + id;
    p.type = type;
    p.endpoint = endpoint;
    p.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    return p;
}

// "id:name" of each profile, in order.
inline QStringList entries(const QList<PlaylistProfile>& profiles) {
    QStringList out;
    for (const PlaylistProfile& p : profiles) out.append(p.id + u':' + p.name);
    return out;
}

}  // namespace oxlen::test
