/*
 * Maps decoded replies to metadata items, either one for each usable list element or a single one
 * for a series information object. Both entry points check the shape and settle id and name
 * themselves, then leave the remaining fields to readCommon, so both follow the same key
 * preferences.
 */
#include "core/services/xtream/xtream_metadata.h"
#include "core/util/text_scan.h"

#include "core/services/xtream/xtream_fields.h"

namespace oxlen::xtream {

namespace {

// The fields shared by list elements and series information; id and name are the caller's.
void readCommon(json::Object object, MetadataKind kind, XtreamMetadataItem& item) {
    item.image = kind == MetadataKind::series ? firstNonEmpty(object, {"cover", "cover_big"})
                                              : firstNonEmpty(object, {"stream_icon"});
    item.description = firstNonEmpty(object, {"plot", "description"});
    item.genre = firstNonEmpty(object, {"genre"});
    // Key order is preference: with releaseDate "2019-05-01" and year "2019" the item gets
    // "2019-05-01".
    item.year = firstNonEmpty(object, {"releaseDate", "year", "released"});
    item.rating = parseRating(json::field(object, "rating"));
    // Only an unusable `rating` falls back to the five-point one: a blank rating beside
    // rating_5based 4.2 gives 8.4, while a rating of 0 stays 0.
    if (!item.rating) item.rating = parseRating(json::field(object, "rating_5based"), true);
    item.duration = firstNonEmpty(object, {"duration", "episode_run_time"});
}

}  // namespace

QList<XtreamMetadataItem> parseMetadataList(const std::optional<json::Element>& reply, MetadataKind kind) {
    QList<XtreamMetadataItem> out;
    json::Array list;
    if (!reply || reply->get(list) != simdjson::SUCCESS) return out;
    out.reserve(static_cast<qsizetype>(list.size()));
    const std::string_view idKey = kind == MetadataKind::series ? "series_id" : "stream_id";
    for (json::Element element : list) {
        json::Object object;
        // One element of another type costs only itself; the rest of the list is still read.
        if (element.get(object) != simdjson::SUCCESS) continue;
        XtreamMetadataItem item;
        item.id = field(object, idKey);
        if (item.id.isEmpty()) continue;
        // A missing name leaves the text empty and keeps the item, whereas parseSeriesInfo refuses
        // an item without a name.
        item.name = trimmedText(json::textOr(json::field(object, "name"), QString()));
        readCommon(object, kind, item);
        out.append(std::move(item));
    }
    return out;
}

std::optional<XtreamMetadataItem> parseSeriesInfo(const std::optional<json::Element>& reply, const QString& id) {
    if (!reply || !reply->is_object()) return std::nullopt;
    const auto infoValue = json::field(*reply, "info");
    json::Object info;
    if (!infoValue || infoValue->get(info) != simdjson::SUCCESS) return std::nullopt;
    XtreamMetadataItem item;
    item.name = trimmedText(json::textOr(json::field(info, "name"), QString()));
    if (item.name.isEmpty()) return std::nullopt;
    // The id is the one the caller passed; nothing in the reply is compared with it.
    item.id = id;
    readCommon(info, MetadataKind::series, item);
    return item;
}

}  // namespace oxlen::xtream
