#pragma once

// Movies and series with the fields the catalog's filter and sort read.

#include "core/models/media.h"

#include <QString>

#include <memory>
#include <optional>

namespace oxlen::test {

struct VodFields {
    QString name;  // the id when empty
    QString year;
    QString genre;
    std::optional<double> rating;
    QString group;
    std::optional<QString> parentId;
    MediaKind kind = MediaKind::movie;
};

inline MediaItemPtr vod(const QString& id, const VodFields& f = {}) {
    MediaItemData d;
    d.id = id;
    d.name = f.name.isEmpty() ? id : f.name;
    d.kind = f.kind;
    d.url = "http://vod.example/" + id;
    d.year = f.year;
    d.genre = f.genre;
    d.rating = f.rating;
    d.group = f.group;
    d.parentId = f.parentId;
    return makeItem(d);
}

inline std::shared_ptr<const MediaList> listOf(MediaList items) {
    return std::make_shared<const MediaList>(std::move(items));
}

inline QStringList idsOf(const MediaList& items) {
    QStringList ids;
    for (const MediaItemPtr& item : items) ids << item->id();
    return ids;
}

}  // namespace oxlen::test
