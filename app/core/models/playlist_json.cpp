/*
 * Writes playlist profiles as JSON objects and reads them back. Unset optional fields are left out
 * when writing, and the reader turns their absence into the same unset state. Unusable values fall
 * back to defaults, so a damaged record still yields a profile.
 */
#include "core/models/playlist_json.h"

#include "core/util/iso_date.h"

namespace oxlen {

void writeJson(json::Writer& w, const PlaylistProfile& p) {
    w.StartObject();
    json::writeKey(w, "id");
    json::writeString(w, p.id);
    json::writeKey(w, "name");
    json::writeString(w, p.name);
    json::writeKey(w, "type");
    json::writeString(w, playlistTypeName(p.type));
    json::writeKey(w, "endpoint");
    json::writeString(w, p.endpoint);
    json::writeKey(w, "updatedAt");
    json::writeString(w, toIsoText(p.updatedAt));
    if (p.expDate) {
        json::writeKey(w, "expDate");
        json::writeString(w, toIsoText(*p.expDate));
    }
    // Only true is stored, as a missing key reads as false.
    if (p.isTrial) {
        json::writeKey(w, "isTrial");
        w.Bool(true);
    }
    if (!p.status.isEmpty()) {
        json::writeKey(w, "status");
        json::writeString(w, p.status);
    }
    if (p.maxConnections) {
        json::writeKey(w, "maxConnections");
        w.Int64(*p.maxConnections);
    }
    if (p.activeConnections) {
        json::writeKey(w, "activeConnections");
        w.Int64(*p.activeConnections);
    }
    if (p.lastSyncedAt) {
        json::writeKey(w, "lastSyncedAt");
        json::writeString(w, toIsoText(*p.lastSyncedAt));
    }
    // The reader accepts the same single value, so anything else held here is dropped on saving.
    if (p.liveOutput && *p.liveOutput == QLatin1String("ts")) {
        json::writeKey(w, "liveOutput");
        json::writeString(w, QStringLiteral("ts"));
    }
    w.EndObject();
}

QByteArray PlaylistProfile::toJson() const {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writeJson(writer, *this);
    return json::toBytes(buffer);
}

// A text that does not parse also gives nullopt, so callers cannot tell a bad date from an absent
// one.
std::optional<QDateTime> readDate(const std::optional<json::Element>& value) {
    if (json::isNull(value)) return std::nullopt;
    return parseIsoDate(json::textForm(*value));
}

PlaylistProfile playlistProfileFromJson(json::Element value) {
    auto get = [&](std::string_view key) { return json::field(value, key); };
    PlaylistProfile p;
    const auto id = get("id");
    // A missing id becomes the text "null", not an empty string.
    p.id = id ? json::textForm(*id) : QStringLiteral("null");
    p.name = json::textOr(get("name"), kDefaultPlaylistName);
    p.type = PlaylistType::m3u;
    // A missing, mistyped or unknown type ends as m3u.
    if (auto t = json::stringValue(get("type"))) p.type = playlistTypeFromName(*t).value_or(PlaylistType::m3u);
    p.endpoint = json::textOr(get("endpoint"), {});
    const auto updated = get("updatedAt");
    // This date is not optional, so a missing or unparsable one becomes the time of reading; two
    // reads of such a record can differ.
    p.updatedAt = updated ? parseIsoDate(json::textForm(*updated)).value_or(QDateTime::currentDateTime())
                          : QDateTime::currentDateTime();
    p.expDate = readDate(get("expDate"));
    const auto trial = get("isTrial");
    // Only the JSON value true counts: the text "true" and the number 1 both give false.
    p.isTrial = trial && trial->is_bool() && bool(*trial);
    p.status = json::textOr(get("status"), {});
    p.maxConnections = json::intValue(get("maxConnections"));
    p.activeConnections = json::intValue(get("activeConnections"));
    p.lastSyncedAt = readDate(get("lastSyncedAt"));
    if (auto live = json::stringValue(get("liveOutput")); live && *live == QLatin1String("ts"))
        p.liveOutput = QStringLiteral("ts");
    return p;
}

}  // namespace oxlen
