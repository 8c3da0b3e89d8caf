#include "core/models/media.h"

#include "core/util/numbers.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <limits>

namespace oxlen {

QString mediaKindName(MediaKind kind) {
    switch (kind) {
    case MediaKind::live: return QStringLiteral("live");
    case MediaKind::movie: return QStringLiteral("movie");
    case MediaKind::series: return QStringLiteral("series");
    case MediaKind::episode: return QStringLiteral("episode");
    }
    return QStringLiteral("live");
}

std::optional<MediaKind> mediaKindFromName(QStringView name) {
    for (MediaKind kind : kAllMediaKinds)
        if (name == mediaKindName(kind)) return kind;
    return std::nullopt;
}

QString toText(MediaKind kind) { return QStringLiteral("MediaKind.") + mediaKindName(kind); }

bool MediaItem::isDownloadable() const {
    if (kind == MediaKind::live || url.isEmpty()) return false;
    const QUrl uri(url, QUrl::TolerantMode);
    if (!uri.isValid()) return false;
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("oxlen-xtream") && scheme != QLatin1String("oxlen-stalker"))
        return false;
    if (scheme == QLatin1String("oxlen-stalker")) {
        const QString host = uri.host();
        if (host != QLatin1String("movie") && host != QLatin1String("episode")) return false;
    }
    static const QRegularExpression manifest(QStringLiteral(R"(\.(m3u8?|mpd)(?:$|[?#]))"),
                                             QRegularExpression::CaseInsensitiveOption);
    return !manifest.match(uri.path(QUrl::FullyEncoded)).hasMatch();
}

MediaItem MediaItem::copyWith(const MediaItemChanges& c) const {
    MediaItem out = *this;
    if (c.id) out.id = *c.id;
    if (c.kind) out.kind = *c.kind;
    if (c.url) out.url = *c.url;
    if (c.imageUrl) out.imageUrl = *c.imageUrl;
    if (c.group) out.group = *c.group;
    if (c.description) out.description = *c.description;
    if (c.year) out.year = *c.year;
    if (c.genre) out.genre = *c.genre;
    if (c.duration) out.duration = *c.duration;
    if (c.rating) out.rating = c.rating;
    if (c.parentId) out.parentId = c.parentId;
    return out;
}

void MediaItem::writeJson(json::Writer& w) const {
    w.StartObject();
    json::writeKey(w, "id");
    json::writeString(w, id);
    json::writeKey(w, "name");
    json::writeString(w, name);
    json::writeKey(w, "kind");
    json::writeString(w, mediaKindName(kind));
    json::writeKey(w, "url");
    json::writeString(w, url);
    json::writeKey(w, "imageUrl");
    json::writeString(w, imageUrl);
    json::writeKey(w, "group");
    json::writeString(w, group);
    json::writeKey(w, "description");
    json::writeString(w, description);
    json::writeKey(w, "year");
    json::writeString(w, year);
    json::writeKey(w, "genre");
    json::writeString(w, genre);
    json::writeKey(w, "duration");
    json::writeString(w, duration);
    json::writeKey(w, "rating");
    // Only finite ratings are ever held; guard anyway so the file stays valid JSON.
    if (rating && std::isfinite(*rating)) w.Double(*rating);
    else w.Null();
    json::writeKey(w, "parentId");
    if (parentId) json::writeString(w, *parentId);
    else w.Null();
    if (!httpHeaders.isEmpty()) {
        json::writeKey(w, "httpHeaders");
        w.StartObject();
        for (const auto& [name, value] : httpHeaders) {
            json::writeString(w, name);
            json::writeString(w, value);
        }
        w.EndObject();
    }
    if (archiveDays > 0) {
        json::writeKey(w, "archiveDays");
        w.Int(archiveDays);
    }
    if (channelNumber > 0) {
        json::writeKey(w, "channelNumber");
        w.Int(channelNumber);
    }
    if (!director.isEmpty()) {
        json::writeKey(w, "director");
        json::writeString(w, director);
    }
    if (!cast.isEmpty()) {
        json::writeKey(w, "cast");
        json::writeString(w, cast);
    }
    w.EndObject();
}

QByteArray MediaItem::toJson() const {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writeJson(writer);
    return json::toBytes(buffer);
}

MediaItem MediaItem::fromJson(json::Element value) {
    json::Object obj;
    if (value.get(obj) != simdjson::SUCCESS) obj = json::Object();
    // One pass over the members; a repeated key keeps its last value.
    std::optional<json::Element> fId, fName, fKind, fUrl, fImage, fGroup, fDesc, fYear, fGenre, fDuration, fRating,
        fParent, fHeaders, fArchive, fChannel, fDirector, fCast;
    if (value.is_object()) {
        for (auto [key, v] : obj) {
            switch (key.size()) {
            case 2: if (key == "id") fId = v; break;
            case 3: if (key == "url") fUrl = v; break;
            case 4:
                if (key == "name") fName = v;
                else if (key == "kind") fKind = v;
                else if (key == "year") fYear = v;
                else if (key == "cast") fCast = v;
                break;
            case 5:
                if (key == "group") fGroup = v;
                else if (key == "genre") fGenre = v;
                break;
            case 6: if (key == "rating") fRating = v; break;
            case 8:
                if (key == "imageUrl") fImage = v;
                else if (key == "duration") fDuration = v;
                else if (key == "parentId") fParent = v;
                else if (key == "director") fDirector = v;
                break;
            case 11:
                if (key == "description") fDesc = v;
                else if (key == "httpHeaders") fHeaders = v;
                else if (key == "archiveDays") fArchive = v;
                break;
            case 13: if (key == "channelNumber") fChannel = v; break;
            default: break;
            }
        }
    }
    MediaItem item;
    item.id = fId ? json::textForm(*fId) : QStringLiteral("null");
    item.name = json::textOr(fName, kUnnamed);
    item.kind = MediaKind::live;
    if (auto k = json::stringValue(fKind)) item.kind = mediaKindFromName(*k).value_or(MediaKind::live);
    item.url = json::textOr(fUrl, {});
    item.imageUrl = json::textOr(fImage, {});
    item.group = json::textOr(fGroup, kOtherGroup);
    item.description = json::textOr(fDesc, {});
    item.year = json::textOr(fYear, {});
    item.genre = json::textOr(fGenre, {});
    item.duration = json::textOr(fDuration, {});
    if (auto r = parseRealText(json::textOr(fRating, {})); r && std::isfinite(*r)) item.rating = *r;
    if (!json::isNull(fParent)) item.parentId = json::textForm(*fParent);
    item.httpHeaders = readStoredHeaders(fHeaders);
    item.archiveDays = archiveDaysFromJson(fArchive);
    item.channelNumber = channelNumberFromJson(fChannel);
    item.director = json::stringValue(fDirector).value_or(QString());
    item.cast = json::stringValue(fCast).value_or(QString());
    return item;
}

std::optional<QString> canonicalMediaHeaderName(QStringView name) {
    static const QString names[] = {QStringLiteral("User-Agent"), QStringLiteral("Referer"),
                                    QStringLiteral("Origin")};
    const QStringView trimmed = name.trimmed();
    for (const QString& known : names)
        if (trimmed.compare(known, Qt::CaseInsensitive) == 0) return known;
    return std::nullopt;
}

bool isValidMediaHeaderValue(QStringView value) {
    if (value.isEmpty() || value.size() > 512) return false;
    for (QChar c : value)
        if (c.unicode() < 32 || c.unicode() == 127) return false;
    return true;
}

MediaHeaders readStoredHeaders(const std::optional<json::Element>& value) {
    MediaHeaders out;
    json::Object obj;
    if (!value || value->get(obj) != simdjson::SUCCESS) return out;
    for (auto [key, v] : obj) {
        if (!v.is_string()) continue;
        const auto name = canonicalMediaHeaderName(json::toQString(key));
        if (!name) continue;
        const QString text = json::toQString(std::string_view(v));
        if (!isValidMediaHeaderValue(text)) continue;
        bool replaced = false;
        for (auto& entry : out) {
            if (entry.first == *name) {
                entry.second = text;
                replaced = true;
                break;
            }
        }
        if (!replaced) out.append({*name, text});
    }
    return out;
}

namespace {
bool isAsciiDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}
}  // namespace

int channelNumberFromJson(const std::optional<json::Element>& value) {
    if (!value) return 0;
    std::optional<std::int64_t> n;
    if (value->is_string()) {
        const QString t = json::toQString(std::string_view(*value)).trimmed();
        if (isAsciiDigits(t)) n = parseIntText(t);
    } else {
        n = json::wholeNumber(value);
    }
    if (n && *n >= 1 && *n <= 9999) return static_cast<int>(*n);
    return 0;
}

int archiveDaysFromJson(const std::optional<json::Element>& value) {
    if (!value) return 0;
    std::optional<std::int64_t> n;
    switch (value->type()) {
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE:
    case simdjson::dom::element_type::STRING: n = json::intValue(value); break;
    default: break;
    }
    if (!n || *n <= 0) return 0;
    // Kept as given; the int range is the only bound (callers clamp their date arithmetic).
    return *n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(*n);
}

}  // namespace oxlen
