#include "core/services/storage/catalog_file.h"

#include "core/models/media_json.h"
#include "core/services/storage/storage_errors.h"
#include "core/util/json.h"
#include "core/util/percent_encoding.h"

#include <QFile>

#include <array>
#include <filesystem>
#include <stdexcept>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace oxlen::catalogfile {
namespace {

// Marker index: 0 user name, 1 password, 2 encoded user name, 3 encoded password.
const std::array<QString, 4> kMarkers{QStringLiteral("%2A%2A%2A"), QStringLiteral("%2a%2a%2a"),
                                      QStringLiteral("%2A%2A%2a"), QStringLiteral("%2a%2a%2A")};
const QString kEscape = QStringLiteral("%25");

// Where the path of `url` lies: after "scheme://authority" (or from the start), up to "?" or "#".
std::pair<qsizetype, qsizetype> pathRange(const QString& url) {
    qsizetype begin = 0;
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme > 0) {
        begin = scheme + 3;
        while (begin < url.size() && url[begin] != u'/' && url[begin] != u'?' && url[begin] != u'#') ++begin;
    }
    qsizetype end = begin;
    while (end < url.size() && url[end] != u'?' && url[end] != u'#') ++end;
    return {begin, end};
}

// The marker a segment is, after `escapes` leading "%25"; -1 when it is none.
int markerOf(QStringView segment, int* escapes) {
    int k = 0;
    while (segment.startsWith(kEscape)) {
        segment = segment.mid(kEscape.size());
        ++k;
    }
    for (int i = 0; i < int(kMarkers.size()); ++i)
        if (segment == kMarkers[size_t(i)]) {
            *escapes = k;
            return i;
        }
    return -1;
}

// Rewrites each path segment of `url` through `map` (nothing: unchanged).
template <class Map>
QString mapSegments(const QString& url, Map map) {
    const auto [begin, end] = pathRange(url);
    QString out;
    bool changed = false;
    qsizetype copied = 0;
    qsizetype start = begin;
    while (start <= end) {
        qsizetype stop = url.indexOf(u'/', start);
        if (stop < 0 || stop > end) stop = end;
        const QStringView segment = QStringView(url).mid(start, stop - start);
        if (!segment.isEmpty())
            if (std::optional<QString> replaced = map(segment)) {
                if (!changed) out.reserve(url.size() + 16);
                out.append(QStringView(url).mid(copied, start - copied));
                out.append(*replaced);
                copied = stop;
                changed = true;
            }
        start = stop + 1;
    }
    if (!changed) return url;
    out.append(QStringView(url).mid(copied));
    return out;
}

bool mayCarryMarkers(const QString& url) {
    return url.contains(QLatin1String("%2"), Qt::CaseInsensitive);
}

}  // namespace

QString hideAccountSegments(const QString& url, const SourceCredentials& account) {
    const bool hasUser = !account.username.isEmpty();
    const bool hasPassword = !account.password.isEmpty();
    if (!hasUser && !hasPassword && !mayCarryMarkers(url)) return url;
    return mapSegments(url, [&](QStringView segment) -> std::optional<QString> {
        if (hasUser && segment == account.username) return kMarkers[0];
        if (hasPassword && segment == account.password) return kMarkers[1];
        // Written with escapes: hidden all the same, and filled back in the escaped form.
        if (segment.contains(u'%')) {
            const QString decoded = percentDecodeOrRaw(segment);
            if (hasUser && decoded == account.username) return kMarkers[2];
            if (hasPassword && decoded == account.password) return kMarkers[3];
        }
        int escapes = 0;
        if (markerOf(segment, &escapes) >= 0) return kEscape + segment.toString();
        return std::nullopt;
    });
}

QString fillAccountSegments(const QString& url, const SourceCredentials& account) {
    if (!mayCarryMarkers(url)) return url;
    return mapSegments(url, [&](QStringView segment) -> std::optional<QString> {
        int escapes = 0;
        const int marker = markerOf(segment, &escapes);
        if (marker < 0) return std::nullopt;
        if (escapes > 0) return segment.mid(kEscape.size()).toString();
        const QString& value = marker % 2 == 0 ? account.username : account.password;
        if (value.isEmpty()) return std::nullopt;  // nothing backs it: it stays a marker
        return marker < 2 ? value : encodeUriComponent(value);
    });
}

namespace {

// The item with its addresses as stored (or as loaded); the same item when nothing changes.
template <class F>
const MediaItem* mapAddresses(const MediaItem& item, F f, std::optional<MediaItem>& changed) {
    const QString url = item.url();
    const QString image = item.imageUrl();
    QString newUrl = f(url);
    QString newImage = f(image);
    const bool urlChanged = newUrl.constData() != url.constData() && newUrl != url;
    const bool imageChanged = newImage.constData() != image.constData() && newImage != image;
    if (!urlChanged && !imageChanged) return &item;
    MediaItemChanges changes;
    if (urlChanged) changes.url = std::move(newUrl);
    if (imageChanged) changes.imageUrl = std::move(newImage);
    changed = item.copyWith(changes);
    return &*changed;
}

}  // namespace

QByteArray encode(const MediaList& items, const SourceCredentials& account) {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writer.StartArray();
    for (const MediaItemPtr& item : items) {
        std::optional<MediaItem> hidden;
        writeJson(writer, *mapAddresses(*item, [&](const QString& u) { return hideAccountSegments(u, account); }, hidden));
    }
    writer.EndArray();
    return json::toBytes(buffer);
}

MediaList decode(const QByteArray& bytes, const SourceCredentials& account) {
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, bytes);
    json::Array array;
    if (doc.error() || doc.value().get(array) != simdjson::SUCCESS)
        throw CatalogReadException(CatalogReadFailure::corrupt);
    MediaList out;
    out.reserve(array.size());
    for (json::Element e : array) {
        if (!e.is_object()) continue;
        MediaItem item = mediaItemFromJson(e);
        std::optional<MediaItem> filled;
        const MediaItem* result =
            mapAddresses(item, [&](const QString& u) { return fillAccountSegments(u, account); }, filled);
        out.push_back(makeItem(result == &item ? std::move(item) : std::move(*filled)));
    }
    return out;
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    const QString tmpPath = path + QStringLiteral(".tmp");
    const auto fail = [&](const char* what) {
        QFile::remove(tmpPath);
        throw std::runtime_error(what);
    };
    {
        QFile tmp(tmpPath);
        if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("catalog file cannot be written");
        if (tmp.write(bytes) != bytes.size() || !tmp.flush()) fail("catalog file cannot be written");
#if defined(Q_OS_WIN)
        if (_commit(tmp.handle()) != 0) fail("catalog file cannot be flushed");
#else
        if (::fsync(tmp.handle()) != 0) fail("catalog file cannot be flushed");
#endif
        tmp.close();
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(tmpPath.toStdU16String()), std::filesystem::path(path.toStdU16String()),
                            error);
    if (error) fail("catalog file cannot be replaced");
}

}  // namespace oxlen::catalogfile
