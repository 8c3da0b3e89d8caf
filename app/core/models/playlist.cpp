#include "core/models/playlist.h"

#include "core/util/iso_date.h"

namespace oxlen {

QString playlistTypeName(PlaylistType type) {
    switch (type) {
        case PlaylistType::xtream: return QStringLiteral("xtream");
        case PlaylistType::m3u: return QStringLiteral("m3u");
        case PlaylistType::stb: return QStringLiteral("stb");
    }
    return QStringLiteral("m3u");
}

std::optional<PlaylistType> playlistTypeFromName(QStringView name) {
    for (PlaylistType t : {PlaylistType::xtream, PlaylistType::m3u, PlaylistType::stb})
        if (name == playlistTypeName(t)) return t;
    return std::nullopt;
}

QString toText(PlaylistType type) {
    return QStringLiteral("PlaylistType.") + playlistTypeName(type);
}

PlaylistProfile PlaylistProfile::copyWith(const PlaylistProfileChanges& c) const {
    PlaylistProfile out = *this;
    if (c.name) out.name = *c.name;
    if (c.endpoint) out.endpoint = *c.endpoint;
    if (c.updatedAt) out.updatedAt = *c.updatedAt;
    if (c.isTrial) out.isTrial = *c.isTrial;
    if (c.status) out.status = *c.status;
    if (c.expDate) out.expDate = *c.expDate;
    if (c.maxConnections) out.maxConnections = *c.maxConnections;
    if (c.activeConnections) out.activeConnections = *c.activeConnections;
    if (c.lastSyncedAt) out.lastSyncedAt = *c.lastSyncedAt;
    if (c.liveOutput) out.liveOutput = *c.liveOutput;
    return out;
}

void PlaylistProfile::writeJson(json::Writer& w) const {
    w.StartObject();
    json::writeKey(w, "id");
    json::writeString(w, id);
    json::writeKey(w, "name");
    json::writeString(w, name);
    json::writeKey(w, "type");
    json::writeString(w, playlistTypeName(type));
    json::writeKey(w, "endpoint");
    json::writeString(w, endpoint);
    json::writeKey(w, "updatedAt");
    json::writeString(w, toIsoText(updatedAt));
    if (expDate) {
        json::writeKey(w, "expDate");
        json::writeString(w, toIsoText(*expDate));
    }
    if (isTrial) {
        json::writeKey(w, "isTrial");
        w.Bool(true);
    }
    if (!status.isEmpty()) {
        json::writeKey(w, "status");
        json::writeString(w, status);
    }
    if (maxConnections) {
        json::writeKey(w, "maxConnections");
        w.Int64(*maxConnections);
    }
    if (activeConnections) {
        json::writeKey(w, "activeConnections");
        w.Int64(*activeConnections);
    }
    if (lastSyncedAt) {
        json::writeKey(w, "lastSyncedAt");
        json::writeString(w, toIsoText(*lastSyncedAt));
    }
    if (liveOutput && *liveOutput == QLatin1String("ts")) {
        json::writeKey(w, "liveOutput");
        json::writeString(w, QStringLiteral("ts"));
    }
    w.EndObject();
}

QByteArray PlaylistProfile::toJson() const {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writeJson(writer);
    return json::toBytes(buffer);
}

std::optional<QDateTime> readDate(const std::optional<json::Element>& value) {
    if (json::isNull(value)) return std::nullopt;
    return parseIsoDate(json::textForm(*value));
}

PlaylistProfile PlaylistProfile::fromJson(json::Element value) {
    auto get = [&](std::string_view key) { return json::field(value, key); };
    PlaylistProfile p;
    const auto id = get("id");
    p.id = id ? json::textForm(*id) : QStringLiteral("null");
    p.name = json::textOr(get("name"), kDefaultPlaylistName);
    p.type = PlaylistType::m3u;
    if (auto t = json::stringValue(get("type"))) p.type = playlistTypeFromName(*t).value_or(PlaylistType::m3u);
    p.endpoint = json::textOr(get("endpoint"), {});
    const auto updated = get("updatedAt");
    p.updatedAt = updated ? parseIsoDate(json::textForm(*updated)).value_or(QDateTime::currentDateTime())
                          : QDateTime::currentDateTime();
    p.expDate = readDate(get("expDate"));
    const auto trial = get("isTrial");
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
