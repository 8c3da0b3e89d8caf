#pragma once

// Catalog items for the tests: an item is its id, its kind and the few fields a test gives
// (`test::movie("m1", {.url = u, .group = "Dram"})`); its name is its id unless given, every other
// field stays empty. A test that needs a field not here sets it on the data (`itemData`) before
// making the item.

#include "core/models/media.h"

#include <QString>

#include <optional>

namespace oxlen::test {

// What a test gives an item besides its id and kind, in the order of the item's fields.
struct ItemFields {
    QString name;  // the id when empty
    QString url;
    QString imageUrl;
    QString group;
    QString description;
    std::optional<QString> parentId;
    MediaHeaders httpHeaders;
    int archiveDays = 0;
};

inline MediaItemData itemData(const QString& id, MediaKind kind, const ItemFields& fields = {}) {
    MediaItemData d;
    d.id = id;
    d.name = fields.name.isEmpty() ? id : fields.name;
    d.kind = kind;
    d.url = fields.url;
    d.imageUrl = fields.imageUrl;
    d.group = fields.group;
    d.description = fields.description;
    d.parentId = fields.parentId;
    d.httpHeaders = fields.httpHeaders;
    d.archiveDays = fields.archiveDays;
    return d;
}

inline MediaItemPtr item(const QString& id, MediaKind kind, const ItemFields& fields = {}) {
    return makeItem(itemData(id, kind, fields));
}

inline MediaItemPtr channel(const QString& id, const ItemFields& fields = {}) {
    return item(id, MediaKind::live, fields);
}

inline MediaItemPtr movie(const QString& id, const ItemFields& fields = {}) {
    return item(id, MediaKind::movie, fields);
}

inline MediaItemPtr series(const QString& id, const ItemFields& fields = {}) {
    return item(id, MediaKind::series, fields);
}

// An episode of the series `seriesId`.
inline MediaItemPtr episode(const QString& id, const QString& seriesId, ItemFields fields = {}) {
    fields.parentId = seriesId;
    return item(id, MediaKind::episode, fields);
}

}  // namespace oxlen::test
