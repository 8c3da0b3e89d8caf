#pragma once

#include "core/models/playlist.h"

#include <QDateTime>
#include <QString>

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

}  // namespace oxlen::test
