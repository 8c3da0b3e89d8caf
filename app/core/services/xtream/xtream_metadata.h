#pragma once

// Bulk metadata of an account's series and movies, and the series information of one series,
// as the M3U enrichment reads them.

#include "core/util/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace oxlen {

struct XtreamMetadataItem {
    QString id;  // series id or stream id
    QString name;
    QString image;
    QString description;
    QString genre;
    QString year;                  // release date or year, as given
    std::optional<double> rating;  // 0 to 10
    QString duration;

    bool operator==(const XtreamMetadataItem& other) const = default;
};

struct XtreamMetadata {
    QList<XtreamMetadataItem> series;  // from get_series
    QList<XtreamMetadataItem> vod;     // from get_vod_streams
};

enum class MetadataKind { series, vod };

// Series id → information, in the order the ids were asked for.
using XtreamSeriesInfoMap = QList<QPair<QString, XtreamMetadataItem>>;

namespace xtream {

// Not a list: empty. Elements without an id are skipped.
QList<XtreamMetadataItem> parseMetadataList(const std::optional<json::Element>& reply, MetadataKind kind);
// A get_series_info reply with an "info" object holding a name; the item gets `id`.
std::optional<XtreamMetadataItem> parseSeriesInfo(const std::optional<json::Element>& reply, const QString& id);

}  // namespace xtream

}  // namespace oxlen
