#include "core/services/storage/catalog_file.h"
#include "core/models/media_json.h"

#include "core/services/storage/storage_errors.h"
#include "core/util/fresh_file.h"
#include "core/util/json.h"
#include "core/util/json_slices.h"
#include "core/util/parallel_for.h"
#include "core/util/percent_encoding.h"
#include "core/util/startup_steps.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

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

// The same over the stored bytes of an address.
std::pair<qsizetype, qsizetype> pathRange(QByteArrayView url) {
    qsizetype begin = 0;
    const qsizetype scheme = url.indexOf("://");
    if (scheme > 0) {
        begin = scheme + 3;
        while (begin < url.size() && url[begin] != '/' && url[begin] != '?' && url[begin] != '#') ++begin;
    }
    qsizetype end = begin;
    while (end < url.size() && url[end] != '?' && url[end] != '#') ++end;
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

namespace {

// Whether the bytes may hold one of the account markers (all start "%2A" in either case), also
// when a text writes part of one as a JSON escape.
bool mayHoldMarkers(const char* p, qsizetype n) {
    // Searched by their first byte: the whole file goes through here, and a search for a short
    // text hashes every byte.
    const char* const end = p + n;
    for (const char* at = p; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '%', std::size_t(end - at)));
        if (!at || end - at < 3) break;
        if (at[1] == '2' && (at[2] == 'a' || at[2] == 'A')) return true;
    }
    for (const char* at = p; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\\', std::size_t(end - at)));
        if (!at || end - at < 2) break;
        if (at[1] == 'u') return true;
    }
    return false;
}

// The item with its addresses' markers filled with the account: the item itself when nothing
// changed, else `filled`.
const MediaItem* withAccount(const MediaItem& item, const SourceCredentials& account,
                             std::optional<MediaItem>& filled) {
    return mapAddresses(
        item, [&](const QString& u) { return fillAccountSegments(u, account); }, filled);
}

// The items of one parsed array, appended to `out`.
void appendItems(json::Array array, const SourceCredentials& account, bool fill, MediaList& out) {
    for (json::Element e : array) {
        if (!e.is_object()) continue;
        MediaItem item = mediaItemFromJson(e);
        if (fill) {
            std::optional<MediaItem> filled;
            if (withAccount(item, account, filled) != &item) item = std::move(*filled);
        }
        out.push_back(makeItem(std::move(item)));
    }
}

// fillAccountSegments on the stored text itself: the addresses ("url" and "imageUrl" values) of a
// slice are filled as the slice is copied, so items are built once from the filled text. Gives
// false when an address holds a JSON escape; the slice is then filled item by item instead.
class SliceFiller {
public:
    explicit SliceFiller(const SourceCredentials& account) {
        for (int m = 0; m < 4; ++m) {
            const QString& value = m % 2 == 0 ? account.username : account.password;
            if (value.isEmpty()) continue;
            json::Buffer buffer;
            json::Writer writer(buffer);
            json::writeString(writer, m < 2 ? value : encodeUriComponent(value));
            const QByteArray quoted = json::toBytes(buffer);
            fills_[m] = quoted.mid(1, quoted.size() - 2);
            any_ = true;
        }
    }
    bool any() const { return any_; }

    // Appends src to out, filled.
    bool fill(QByteArrayView src, std::vector<char>& out) const {
        static const QByteArrayView keys[] = {"\"url\":\"", "\"imageUrl\":\""};
        qsizetype copied = 0;
        qsizetype at = 0;
        for (;;) {
            qsizetype found = -1;
            qsizetype keyLength = 0;
            for (const QByteArrayView key : keys) {
                const qsizetype i = src.indexOf(key, at);
                if (i >= 0 && (found < 0 || i < found)) {
                    found = i;
                    keyLength = key.size();
                }
            }
            if (found < 0) break;
            const qsizetype begin = found + keyLength;
            const qsizetype end = src.indexOf('"', begin);
            if (end < 0) return false;
            const QByteArrayView value = src.sliced(begin, end - begin);
            if (value.contains('\\')) return false;
            append(out, src.sliced(copied, begin - copied));
            fillValue(value, out);
            copied = end;
            at = end;
        }
        append(out, src.sliced(copied));
        return true;
    }

private:
    static void append(std::vector<char>& out, QByteArrayView bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }

    void fillValue(QByteArrayView url, std::vector<char>& out) const {
        const auto [begin, end] = pathRange(url);
        qsizetype copied = 0;
        for (qsizetype start = begin; start <= end;) {
            qsizetype stop = url.indexOf('/', start);
            if (stop < 0 || stop > end) stop = end;
            QByteArrayView segment = url.sliced(start, stop - start);
            int escapes = 0;
            while (segment.startsWith("%25")) {
                segment = segment.sliced(3);
                ++escapes;
            }
            int marker = -1;
            for (int m = 0; m < 4; ++m)
                if (segment == kMarkerBytes[m]) marker = m;
            if (marker >= 0 && (escapes > 0 || !fills_[marker].isEmpty())) {
                append(out, url.sliced(copied, start - copied));
                if (escapes > 0)
                    append(out, url.sliced(start + 3, stop - start - 3));
                else
                    append(out, fills_[marker]);
                copied = stop;
            }
            start = stop + 1;
        }
        append(out, url.sliced(copied));
    }

    static constexpr const char* kMarkerBytes[4] = {"%2A%2A%2A", "%2a%2a%2a", "%2A%2A%2a", "%2a%2a%2A"};
    QByteArray fills_[4];
    bool any_ = false;
};

constexpr qsizetype kSliceBytes = 1 << 20;
constexpr unsigned kMaxThreads = 8;

// A large file parsed in slices on several threads: a cut inside a text leaves that text open at
// the end of its slice, and one inside a nested value leaves brackets open, so when every slice
// parses its cuts were all between items, and the items are the whole document's. Each thread
// parses its run of slices one after another with one parser and one buffer.
std::optional<MediaList> decodeInSlices(QByteArrayView bytes, const SourceCredentials& account,
                                        qsizetype sliceBytes = kSliceBytes, const LoadOptions& options = {}) {
    const qsizetype size = bytes.size();
    if (sliceBytes < 1 || size / 4 < sliceBytes) return std::nullopt;
    const auto cuts = json::sliceObjectArray(bytes, size / sliceBytes);
    if (!cuts) return std::nullopt;
    const std::vector<qsizetype>& starts = cuts->starts;
    const std::vector<qsizetype>& ends = cuts->ends;
    const std::size_t slices = cuts->size();

    const std::size_t threads =
        std::min<std::size_t>({std::size_t(std::max(1, QThread::idealThreadCount())),
                               std::size_t(std::clamp(options.maxThreads, 1u, kMaxThreads)), slices});
    std::vector<MediaList> parts(threads);
    std::vector<char> failed(threads, 0);
    std::atomic<bool> anyMarkers{false};
    auto run = [&](std::size_t t) {
        try {
            simdjson::dom::parser parser;
            std::vector<char> slice;
            const SliceFiller filler(options.raw ? SourceCredentials() : account);
            MediaList& out = parts[t];
            const std::size_t first = slices * t / threads;
            const std::size_t last = slices * (t + 1) / threads;
            for (std::size_t k = first; k < last; ++k) {
                const bool final = k + 1 == slices;
                const qsizetype length = ends[k] - starts[k];
                const QByteArrayView source = bytes.sliced(starts[k], length);
                bool markers = mayHoldMarkers(source.data(), source.size());
                if (markers) anyMarkers = true;
                slice.clear();
                slice.push_back('[');
                if (markers && filler.any() && filler.fill(source, slice)) {
                    markers = false;  // filled already
                } else {
                    slice.resize(1);
                    slice.insert(slice.end(), source.begin(), source.end());
                }
                if (!final) slice.push_back(']');
                const std::size_t used = slice.size();
                slice.resize(used + simdjson::SIMDJSON_PADDING);
                json::Array array;
                auto parsed = parser.parse(slice.data(), used, false);
                if (parsed.error() != simdjson::SUCCESS || parsed.value().get(array) != simdjson::SUCCESS) {
                    failed[t] = 1;
                    return;
                }
                appendItems(array, account, markers && !options.raw, out);
            }
        } catch (...) {
            failed[t] = 1;
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run, t);
    run(0);
    for (std::thread& helper : helpers) helper.join();
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return std::nullopt;
    if (options.mayHoldMarkers) *options.mayHoldMarkers = anyMarkers.load();
    std::size_t total = 0;
    for (const MediaList& part : parts) total += part.size();
    MediaList out;
    out.reserve(total);
    for (MediaList& part : parts) std::move(part.begin(), part.end(), std::back_inserter(out));
    return out;
}

}  // namespace

namespace {

// Whether an item written as `json` may hold what hiding changes: a marker-like text, or the
// account's user name or password as they stand in JSON (a secret that JSON escapes, or any
// escape in the text, sends every such item the slow way).
class HideFilter {
public:
    explicit HideFilter(const SourceCredentials& account) {
        for (const QString& secret : {account.username, account.password}) {
            if (secret.isEmpty()) continue;
            any_ = true;
            const QByteArray utf8 = secret.toUtf8();
            for (const char c : utf8)
                if (c == '"' || c == '\\' || (static_cast<unsigned char>(c) < 0x20)) always_ = true;
            secrets_.push_back(utf8);
        }
    }
    bool mayApply(QByteArrayView json) const {
        if (always_ || mayHoldMarkers(json.data(), json.size())) return true;
        if (!any_) return false;
        if (json.contains('%')) return true;
        for (const QByteArray& secret : secrets_)
            if (json.contains(secret)) return true;
        return false;
    }

private:
    std::vector<QByteArray> secrets_;
    bool any_ = false;
    bool always_ = false;
};

// hideAccountSegments on an item's written JSON: its addresses ("url" and "imageUrl" values) are
// rewritten in place of building a changed item. Gives false when an address holds a JSON escape;
// the item is then hidden through its texts instead.
class ItemHider {
public:
    explicit ItemHider(const SourceCredentials& account)
        : account_(account), user_(account.username.toUtf8()), password_(account.password.toUtf8()) {}

    bool hide(QByteArrayView json, std::vector<char>& out) const {
        static const QByteArrayView keys[] = {"\"url\":\"", "\"imageUrl\":\""};
        qsizetype copied = 0;
        for (const QByteArrayView key : keys) {
            const qsizetype found = json.indexOf(key, copied);
            if (found < 0) continue;
            const qsizetype begin = found + key.size();
            const qsizetype end = json.indexOf('"', begin);
            if (end < 0) return false;
            const QByteArrayView value = json.sliced(begin, end - begin);
            if (value.contains('\\')) return false;
            out.insert(out.end(), json.begin() + copied, json.begin() + begin);
            hideValue(value, out);
            copied = end;
        }
        out.insert(out.end(), json.begin() + copied, json.end());
        return true;
    }

private:
    void hideValue(QByteArrayView url, std::vector<char>& out) const {
        const auto [begin, end] = pathRange(url);
        qsizetype copied = 0;
        for (qsizetype start = begin; start <= end;) {
            qsizetype stop = url.indexOf('/', start);
            if (stop < 0 || stop > end) stop = end;
            const QByteArrayView segment = url.sliced(start, stop - start);
            QByteArray replaced;
            if (!segment.isEmpty()) {
                if (!user_.isEmpty() && segment == user_) {
                    replaced = kMarkers[0].toLatin1();
                } else if (!password_.isEmpty() && segment == password_) {
                    replaced = kMarkers[1].toLatin1();
                } else if (segment.contains('%')) {
                    const QString text = QString::fromUtf8(segment);
                    const QString decoded = percentDecodeOrRaw(text);
                    int escapes = 0;
                    if (!user_.isEmpty() && decoded == account_.username)
                        replaced = kMarkers[2].toLatin1();
                    else if (!password_.isEmpty() && decoded == account_.password)
                        replaced = kMarkers[3].toLatin1();
                    else if (markerOf(text, &escapes) >= 0)
                        replaced = "%25" + segment.toByteArray();
                }
            }
            if (!replaced.isEmpty()) {
                out.insert(out.end(), url.begin() + copied, url.begin() + start);
                out.insert(out.end(), replaced.begin(), replaced.end());
                copied = stop;
            }
            start = stop + 1;
        }
        out.insert(out.end(), url.begin() + copied, url.end());
    }

    const SourceCredentials& account_;
    QByteArray user_;
    QByteArray password_;
};

// Items [begin, end) as JSON objects joined by ",".
QByteArray encodeRange(const MediaList& items, std::size_t begin, std::size_t end, const SourceCredentials& account,
                       QByteArray storage = {}) {
    const HideFilter filter(account);
    const ItemHider hider(account);
    std::vector<char> rewritten;
    json::Buffer buffer(std::move(storage));
    json::Writer writer(buffer);
    // The whole range's room at once, from the size of a sample of its items.
    if (end - begin > 64) {
        const qsizetype start = buffer.size();
        constexpr std::size_t kSamples = 32;
        for (std::size_t s = 0; s < kSamples; ++s) {
            writer.Reset(buffer);
            writeJson(writer, *items[begin + (end - begin) * s / kSamples]);
        }
        const double perItem = double(buffer.size() - start) / kSamples + 1;
        buffer.clear();
        buffer.reserve(qsizetype(perItem * double(end - begin) * 1.25) + 4096);
    }
    for (std::size_t i = begin; i < end; ++i) {
        if (i != begin) buffer.Put(',');
        const qsizetype start = buffer.size();
        writer.Reset(buffer);
        writeJson(writer, *items[i]);
        if (!filter.mayApply(buffer.view(start))) continue;
        rewritten.clear();
        if (hider.hide(buffer.view(start), rewritten)) {
            buffer.truncate(start);
            for (const char c : rewritten) buffer.Put(c);
            continue;
        }
        std::optional<MediaItem> hidden;
        const MediaItem* stored = mapAddresses(
            *items[i], [&](const QString& u) { return hideAccountSegments(u, account); }, hidden);
        if (stored == items[i].get()) continue;
        buffer.truncate(start);
        writer.Reset(buffer);
        writeJson(writer, *stored);
    }
    return json::toBytes(buffer);
}

}  // namespace

QByteArray encode(const MediaList& items, const SourceCredentials& account) {
    QByteArray out;
    out.reserve(2 + qsizetype(items.size()) * 2);
    out.append('[');
    out.append(encodeRange(items, 0, items.size(), account));
    out.append(']');
    return out;
}

namespace {

MediaList decodeWhole(const QByteArray& bytes, const SourceCredentials& account, const LoadOptions& options = {}) {
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, bytes);
    json::Array array;
    if (doc.error() || doc.value().get(array) != simdjson::SUCCESS)
        throw CatalogReadException(CatalogReadFailure::corrupt);
    MediaList out;
    out.reserve(array.size());
    const bool markers = mayHoldMarkers(bytes.constData(), bytes.size());
    if (options.mayHoldMarkers) *options.mayHoldMarkers = markers;
    appendItems(array, account, markers && !options.raw, out);
    return out;
}

}  // namespace

MediaList decode(const QByteArray& bytes, const SourceCredentials& account) {
    return decode(bytes, account, kSliceBytes);
}

namespace {

MediaList decodeWith(const QByteArray& bytes, const SourceCredentials& account, qsizetype sliceBytes,
                     const LoadOptions& options) {
    if (std::optional<MediaList> sliced = decodeInSlices(bytes, account, sliceBytes, options))
        return std::move(*sliced);
    return decodeWhole(bytes, account, options);
}

}  // namespace

MediaList decode(const QByteArray& bytes, const SourceCredentials& account, qsizetype sliceBytes) {
    return decodeWith(bytes, account, sliceBytes, {});
}

MediaList load(const QString& path, const SourceCredentials& account) {
    return load(path, account, LoadOptions{});
}

MediaList load(const QString& path, const SourceCredentials& account, const LoadOptions& options) {
    traceStartupStep("file-load-begin");
    QByteArray bytes;
    bool sliceTried = false;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw CatalogReadException(CatalogReadFailure::io);
        const qint64 size = file.size();
        // A large file is parsed straight from its mapping: the slices copy what they parse, so
        // the file is never read into a buffer first. Saves replace the file by a new one, so
        // the mapped one never changes underneath.
        if (size >= 4 * kSliceBytes)
            if (const uchar* mapped = file.map(0, size)) {
                std::optional<MediaList> sliced;
                try {
                    sliced = decodeInSlices(QByteArrayView(reinterpret_cast<const char*>(mapped), qsizetype(size)),
                                            account, kSliceBytes, options);
                } catch (...) {
                }
                file.unmap(const_cast<uchar*>(mapped));
                traceStartupStep("file-load-decoded");
                if (sliced) return std::move(*sliced);
                sliceTried = true;
            }
        // One exact buffer, with simdjson's padding: a whole-file read grows in steps otherwise.
        bytes.reserve(qsizetype(size) + qsizetype(simdjson::SIMDJSON_PADDING));
        bytes.resize(qsizetype(size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
            if (n < 0) throw CatalogReadException(CatalogReadFailure::io);
            if (n == 0) break;
            got += qsizetype(n);
        }
        bytes.truncate(got);
        if (!file.atEnd() || file.error() != QFileDevice::NoError) throw CatalogReadException(CatalogReadFailure::io);
    }
    try {
        return sliceTried ? decodeWhole(bytes, account, options) : decodeWith(bytes, account, kSliceBytes, options);
    } catch (const CatalogReadException&) {
        throw;
    } catch (...) {
        throw CatalogReadException(CatalogReadFailure::corrupt);
    }
}

void fillAccount(MediaList& items, const SourceCredentials& account) {
    parallelFor(qsizetype(items.size()), 4096, [&](qsizetype begin, qsizetype end) {
        MediaItem::Utf8Scratch scratch;
        for (qsizetype i = begin; i < end; ++i) {
            const MediaItem& item = *items[std::size_t(i)];
            // Every marker starts "%2": an address without it stays as it is (no text is made).
            if (!item.utf8(MediaItem::Text::url, scratch).contains("%2") &&
                !item.utf8(MediaItem::Text::imageUrl, scratch).contains("%2"))
                continue;
            std::optional<MediaItem> filled;
            if (withAccount(item, account, filled) != &item) items[std::size_t(i)] = makeItem(std::move(*filled));
        }
    });
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    writeWhole(path, std::vector<QByteArray>{bytes});
}

namespace {

// Writes path + ".tmp" (made anew, never through a link found there) through `body` (which answers
// false on a failed write), flushes it to disk and renames it over `path`; on failure removes the
// ".tmp" file and throws.
void writeThroughTemporary(const QString& path, const std::function<bool(QFile&)>& body) {
    const QString tmpPath = path + QStringLiteral(".tmp");
    const auto fail = [&](const char* what) {
        QFile::remove(tmpPath);
        throw std::runtime_error(what);
    };
    {
        QFile tmp;
        if (!openFreshFile(tmp, tmpPath)) fail("catalog file cannot be written");
        bool written = false;
        try {
            written = body(tmp);
        } catch (...) {
            tmp.close();
            QFile::remove(tmpPath);
            throw;
        }
        if (!written || !tmp.flush()) fail("catalog file cannot be written");
#if defined(Q_OS_WIN)
        if (_commit(tmp.handle()) != 0) fail("catalog file cannot be flushed");
#else
        if (::fsync(tmp.handle()) != 0) fail("catalog file cannot be flushed");
#endif
        tmp.close();
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(tmpPath.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error) fail("catalog file cannot be replaced");
}

}  // namespace

void writeWhole(const QString& path, const std::vector<QByteArray>& parts) {
    writeThroughTemporary(path, [&](QFile& file) {
        for (const QByteArray& bytes : parts)
            if (file.write(bytes) != bytes.size()) return false;
        return true;
    });
}

void save(const QString& path, const MediaList& items, const SourceCredentials& account) {
    constexpr std::size_t kChunk = 8192;
    const std::size_t n = items.size();
    const std::size_t chunks = (n + kChunk - 1) / kChunk;
    if (chunks <= 1) return writeWhole(path, encode(items, account));
    const std::size_t threads = std::min<std::size_t>(
        {std::size_t(std::max(1, QThread::idealThreadCount())), std::size_t(kMaxThreads), chunks});
    // Chunks are encoded on the threads while this one writes them out in order; at most
    // `window` chunks wait, so memory stays a few chunks whatever the catalog's size.
    const std::size_t window = 2 * threads;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<QByteArray>> ready(chunks);
    std::vector<QByteArray> spare;  // written chunks' buffers, to encode into again
    std::size_t next = 0;
    std::size_t written = 0;
    bool stop = false;
    std::exception_ptr error;
    auto encoder = [&] {
        for (;;) {
            std::size_t k = 0;
            QByteArray storage;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || next >= chunks || next < written + window; });
                if (stop || next >= chunks) return;
                k = next++;
                if (!spare.empty()) {
                    storage = std::move(spare.back());
                    spare.pop_back();
                }
            }
            try {
                QByteArray body =
                    encodeRange(items, k * kChunk, std::min(n, (k + 1) * kChunk), account, std::move(storage));
                std::lock_guard lock(mutex);
                ready[k] = std::move(body);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!error) error = std::current_exception();
                stop = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> encoders;
    encoders.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) encoders.emplace_back(encoder);
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : encoders)
            if (t.joinable()) t.join();
    };
    try {
        writeThroughTemporary(path, [&](QFile& file) {
            if (file.write("[", 1) != 1) return false;
            for (std::size_t k = 0; k < chunks; ++k) {
                QByteArray body;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || ready[k].has_value(); });
                    if (!ready[k]) std::rethrow_exception(error);
                    body = std::move(*ready[k]);
                    ready[k].reset();
                }
                if ((k > 0 && file.write(",", 1) != 1) || file.write(body) != body.size()) return false;
                {
                    std::lock_guard lock(mutex);
                    ++written;
                    spare.push_back(std::move(body));
                }
                changed.notify_all();
            }
            return file.write("]", 1) == 1;
        });
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace oxlen::catalogfile
