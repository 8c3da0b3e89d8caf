#include "core/models/media.h"

#include "core/models/shared_text_pieces.h"
#include "core/util/numbers.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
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

QString toText(MediaKind kind) {
    return QStringLiteral("MediaKind.") + mediaKindName(kind);
}

// ---- Compact texts ----------------------------------------------------------------------

class MediaItemTexts {
public:
    using Text = MediaItem::Text;
    static constexpr int kCount = int(Text::count);

    // Addresses and groups repeat across a catalog: their shared part is a SharedTextPieces index.
    static constexpr bool hasPiece(int field) {
        return field == int(Text::url) || field == int(Text::imageUrl) || field == int(Text::group);
    }

    struct Parts {
        QByteArrayView piece;  // the shared part, empty when none
        QByteArrayView rest;
        bool isEmpty() const { return piece.isEmpty() && rest.isEmpty(); }
    };

    // The texts of `fields` (null entries are empty) as one block, null when all are empty.
    static std::unique_ptr<char[]> encode(const QStringView (&fields)[kCount]) {
        qsizetype bound = 0;
        bool any = false;
        for (const QStringView f : fields) {
            bound += 3 * f.size();
            any = any || !f.isEmpty();
        }
        if (!any) return nullptr;
        Scratch scratch(bound);
        // Each text is encoded on its own: a surrogate at the end of one never pairs with the next.
        thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        Header h;
        char* p = scratch.data();
        for (int i = 0; i < kCount; ++i) {
            char* end = encoder.appendToBuffer(p, fields[i]);
            end = takePiece(i, p, end, h);
            h.len[i] = std::uint32_t(end - p);
            p = end;
        }
        return write(h, QByteArrayView(scratch.data(), p - scratch.data()));
    }

    // The same from texts that are UTF-8 already (and valid).
    static std::unique_ptr<char[]> encodeUtf8(const QByteArrayView (&fields)[kCount]) {
        qsizetype total = 0;
        for (const QByteArrayView f : fields) total += f.size();
        if (total == 0) return nullptr;
        Scratch scratch(total);
        Header h;
        char* p = scratch.data();
        for (int i = 0; i < kCount; ++i) {
            if (!fields[i].isEmpty()) std::memcpy(p, fields[i].data(), size_t(fields[i].size()));
            char* end = takePiece(i, p, p + fields[i].size(), h);
            h.len[i] = std::uint32_t(end - p);
            p = end;
        }
        return write(h, QByteArrayView(scratch.data(), p - scratch.data()));
    }

    // The block with the given texts replaced; the others are copied as they are stored.
    static std::unique_ptr<char[]> rebuild(const char* block, const std::optional<QStringView> (&changes)[kCount]) {
        if (!block) {
            QStringView fields[kCount];
            for (int i = 0; i < kCount; ++i)
                if (changes[i]) fields[i] = *changes[i];
            return encode(fields);
        }
        const Header old = read(block);
        qsizetype bound = qsizetype(old.bodySize());
        for (const auto& c : changes)
            if (c) bound += 3 * c->size();
        Scratch scratch(bound);
        thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
        Header h;
        const char* from = old.body;
        char* p = scratch.data();
        for (int i = 0; i < kCount; ++i) {
            if (!changes[i]) {
                h.ref[i] = old.ref[i];
                h.len[i] = old.len[i];
                if (old.len[i] != 0) std::memcpy(p, from, old.len[i]);
                p += old.len[i];
            } else {
                char* end = encoder.appendToBuffer(p, *changes[i]);
                end = takePiece(i, p, end, h);
                h.len[i] = std::uint32_t(end - p);
                p = end;
            }
            from += old.len[i];
        }
        if (h.allEmpty()) return nullptr;
        return write(h, QByteArrayView(scratch.data(), p - scratch.data()));
    }

    static Parts parts(const char* block, Text field) {
        if (!block) return {};
        // Only the lengths up to the field are read (reads are far more frequent than writes).
        const auto* p = reinterpret_cast<const unsigned char*>(block);
        const int target = int(field);
        size_t before = 0;
        std::uint32_t ref = 0;
        std::uint32_t len = 0;
        for (int i = 0; i <= target; ++i) {
            ref = hasPiece(i) ? readLength(p) : 0;
            len = readLength(p);
            if (i < target) before += len;
        }
        for (int i = target + 1; i < kCount; ++i) {
            if (hasPiece(i)) skipLength(p);
            skipLength(p);
        }
        Parts out;
        if (ref != 0) out.piece = SharedTextPieces::piece(int(ref) - 1);
        out.rest = QByteArrayView(reinterpret_cast<const char*>(p) + before, len);
        return out;
    }

    static size_t size(const char* block) {
        if (!block) return 0;
        const Header h = read(block);
        return size_t(h.body - block) + h.bodySize();
    }

    static std::unique_ptr<char[]> copy(const char* block) {
        if (!block) return nullptr;
        const size_t n = size(block);
        auto out = std::make_unique_for_overwrite<char[]>(n);
        std::memcpy(out.get(), block, n);
        return out;
    }

private:
    // Room to encode into: the thread's own buffer for ordinary items; a buffer of its own, freed
    // right after, for a huge one (a thread keeps its buffer for good).
    class Scratch {
    public:
        explicit Scratch(qsizetype size) {
            static constexpr qsizetype kKept = 64 << 10;
            thread_local std::vector<char> kept;
            if (size <= kKept) {
                if (kept.size() < size_t(size)) kept.resize(size_t(size));
                data_ = kept.data();
            } else {
                // Room for the worst case (3 bytes per unit); only what is written is touched.
                own_ = std::make_unique_for_overwrite<char[]>(size_t(size));
                data_ = own_.get();
            }
        }
        char* data() { return data_; }

    private:
        std::unique_ptr<char[]> own_;
        char* data_ = nullptr;
    };

    // Per text, in field order: the piece reference (texts with pieces only; 0 for none, else
    // the index + 1), then the length of the rest, each in LEB128.
    struct Header {
        std::uint32_t ref[kCount] = {};
        std::uint32_t len[kCount] = {};
        const char* body = nullptr;
        size_t bodySize() const {
            size_t n = 0;
            for (std::uint32_t l : len) n += l;
            return n;
        }
        bool allEmpty() const {
            for (int i = 0; i < kCount; ++i)
                if (ref[i] != 0 || len[i] != 0) return false;
            return true;
        }
    };

    // Replaces the shared start of the text at [p, end) by its piece reference; gives the new end.
    static char* takePiece(int field, char* p, char* end, Header& h) {
        if (!hasPiece(field)) return end;
        const qsizetype shared = sharedPrefix(field, QByteArrayView(p, end - p));
        const int index = shared > 0 ? SharedTextPieces::indexOf(QByteArrayView(p, shared)) : -1;
        if (index < 0) return end;
        h.ref[field] = std::uint32_t(index) + 1;
        std::memmove(p, p + shared, size_t(end - p - shared));
        return end - shared;
    }

    // How much of a text is shared with other items: a whole short group; the "scheme://host/"
    // of an address.
    static qsizetype sharedPrefix(int field, QByteArrayView utf8) {
        if (field == int(Text::group)) return utf8.size() <= SharedTextPieces::kMaxPieceSize ? utf8.size() : 0;
        const qsizetype scheme = utf8.indexOf("://");
        if (scheme <= 0) return 0;
        const qsizetype slash = utf8.indexOf('/', scheme + 3);
        const qsizetype origin = slash < 0 ? 0 : slash + 1;
        return origin >= 12 && origin <= SharedTextPieces::kMaxPieceSize ? origin : 0;
    }

    static std::unique_ptr<char[]> write(const Header& h, QByteArrayView body) {
        unsigned char header[kCount * 10];
        int n = 0;
        const auto put = [&](std::uint32_t v) {
            while (v >= 0x80) {
                header[n++] = static_cast<unsigned char>((v & 0x7F) | 0x80);
                v >>= 7;
            }
            header[n++] = static_cast<unsigned char>(v);
        };
        for (int i = 0; i < kCount; ++i) {
            if (hasPiece(i)) put(h.ref[i]);
            put(h.len[i]);
        }
        auto block = std::make_unique_for_overwrite<char[]>(size_t(n) + size_t(body.size()));
        std::memcpy(block.get(), header, size_t(n));
        if (!body.isEmpty()) std::memcpy(block.get() + n, body.data(), size_t(body.size()));
        return block;
    }

    static std::uint32_t readLength(const unsigned char*& p) {
        if (!(*p & 0x80)) return *p++;
        std::uint32_t v = 0;
        int shift = 0;
        while (*p & 0x80) {
            v |= std::uint32_t(*p++ & 0x7F) << shift;
            shift += 7;
        }
        v |= std::uint32_t(*p++) << shift;
        return v;
    }

    static void skipLength(const unsigned char*& p) {
        while (*p++ & 0x80) {
        }
    }

    static Header read(const char* block) {
        Header h;
        const auto* p = reinterpret_cast<const unsigned char*>(block);
        for (int i = 0; i < kCount; ++i) {
            if (hasPiece(i)) h.ref[i] = readLength(p);
            h.len[i] = readLength(p);
        }
        h.body = reinterpret_cast<const char*>(p);
        return h;
    }
};

MediaItem::MediaItem() = default;

MediaItem::MediaItem(const MediaItemData& d)
    : headers_(d.httpHeaders.isEmpty() ? nullptr : std::make_unique<MediaHeaders>(d.httpHeaders)),
      rating_(d.rating.value_or(0)),
      archiveDays_(d.archiveDays),
      channelNumber_(static_cast<std::uint16_t>(std::clamp(d.channelNumber, 0, 65535))),
      kind_(d.kind),
      hasRating_(d.rating.has_value()),
      hasParentId_(d.parentId.has_value()) {
    const QStringView fields[MediaItemTexts::kCount] = {
        d.id,          d.name, d.url,   d.imageUrl, d.group,
        d.description, d.year, d.genre, d.duration, d.parentId ? QStringView(*d.parentId) : QStringView(),
        d.director,    d.cast};
    texts_ = MediaItemTexts::encode(fields);
}

MediaItem::MediaItem(const MediaItem& o)
    : texts_(MediaItemTexts::copy(o.texts_.get())),
      headers_(o.headers_ ? std::make_unique<MediaHeaders>(*o.headers_) : nullptr),
      rating_(o.rating_),
      archiveDays_(o.archiveDays_),
      channelNumber_(o.channelNumber_),
      kind_(o.kind_),
      hasRating_(o.hasRating_),
      hasParentId_(o.hasParentId_) {}

MediaItem::MediaItem(MediaItem&& o) noexcept = default;

MediaItem& MediaItem::operator=(const MediaItem& o) {
    if (this != &o) *this = MediaItem(o);
    return *this;
}

MediaItem& MediaItem::operator=(MediaItem&& o) noexcept = default;

MediaItem::~MediaItem() = default;

QString MediaItem::text(Text field) const {
    const MediaItemTexts::Parts parts = MediaItemTexts::parts(texts_.get(), field);
    if (parts.piece.isEmpty()) return parts.rest.isEmpty() ? QString() : QString::fromUtf8(parts.rest);
    // Joined first: one decode of an ordinary address is cheaper than two.
    QVarLengthArray<char, 512> joined;
    joined.append(parts.piece.data(), parts.piece.size());
    joined.append(parts.rest.data(), parts.rest.size());
    return QString::fromUtf8(joined.constData(), joined.size());
}

bool MediaItem::has(Text field) const {
    return !MediaItemTexts::parts(texts_.get(), field).isEmpty();
}

std::optional<double> MediaItem::rating() const {
    return hasRating_ ? std::optional<double>(rating_) : std::nullopt;
}

std::optional<QString> MediaItem::parentId() const {
    return hasParentId_ ? std::optional<QString>(text(Text::parentId)) : std::nullopt;
}

MediaHeaders MediaItem::httpHeaders() const {
    return headers_ ? *headers_ : MediaHeaders();
}

MediaItemData MediaItem::data() const {
    MediaItemData d;
    d.id = id();
    d.name = name();
    d.kind = kind_;
    d.url = url();
    d.imageUrl = imageUrl();
    d.group = group();
    d.description = description();
    d.year = year();
    d.genre = genre();
    d.duration = duration();
    d.rating = rating();
    d.parentId = parentId();
    d.httpHeaders = httpHeaders();
    d.archiveDays = archiveDays_;
    d.channelNumber = channelNumber_;
    d.director = director();
    d.cast = cast();
    return d;
}

bool operator==(const MediaItem& a, const MediaItem& b) {
    if (a.kind_ != b.kind_ || a.archiveDays_ != b.archiveDays_ || a.channelNumber_ != b.channelNumber_ ||
        a.hasRating_ != b.hasRating_ || a.hasParentId_ != b.hasParentId_)
        return false;
    if (a.hasRating_ && !(a.rating_ == b.rating_)) return false;
    if (bool(a.headers_) != bool(b.headers_) || (a.headers_ && *a.headers_ != *b.headers_)) return false;
    const size_t n = MediaItemTexts::size(a.texts_.get());
    return n == MediaItemTexts::size(b.texts_.get()) && (n == 0 || std::memcmp(a.texts_.get(), b.texts_.get(), n) == 0);
}

bool MediaItem::isDownloadable() const {
    if (kind_ == MediaKind::live || !isPlayable()) return false;
    const QUrl uri(url(), QUrl::TolerantMode);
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
    // Only the texts that change are encoded again; the others are copied as stored.
    std::optional<QStringView> changes[MediaItemTexts::kCount];
    bool anyText = false;
    const auto take = [&](Text field, const std::optional<QString>& value) {
        if (!value) return;
        changes[int(field)] = QStringView(*value);
        anyText = true;
    };
    take(Text::id, c.id);
    take(Text::url, c.url);
    take(Text::imageUrl, c.imageUrl);
    take(Text::group, c.group);
    take(Text::description, c.description);
    take(Text::year, c.year);
    take(Text::genre, c.genre);
    take(Text::duration, c.duration);
    take(Text::parentId, c.parentId);
    MediaItem out;
    out.texts_ = anyText ? MediaItemTexts::rebuild(texts_.get(), changes) : MediaItemTexts::copy(texts_.get());
    out.headers_ = headers_ ? std::make_unique<MediaHeaders>(*headers_) : nullptr;
    out.rating_ = c.rating ? *c.rating : rating_;
    out.hasRating_ = hasRating_ || c.rating.has_value();
    out.archiveDays_ = archiveDays_;
    out.channelNumber_ = channelNumber_;
    out.kind_ = c.kind ? *c.kind : kind_;
    out.hasParentId_ = hasParentId_ || c.parentId.has_value();
    return out;
}

// Stored texts go out as the UTF-8 they are kept in.
void MediaItem::writeText(json::Writer& w, Text field) const {
    const MediaItemTexts::Parts parts = MediaItemTexts::parts(texts_.get(), field);
    if (parts.piece.isEmpty()) {
        json::writeUtf8String(w, parts.rest);
        return;
    }
    QVarLengthArray<char, 512> joined;
    joined.append(parts.piece.data(), parts.piece.size());
    joined.append(parts.rest.data(), parts.rest.size());
    json::writeUtf8String(w, QByteArrayView(joined.constData(), joined.size()));
}

void MediaItem::writeJson(json::Writer& w) const {
    w.StartObject();
    json::writeKey(w, "id");
    writeText(w, Text::id);
    json::writeKey(w, "name");
    writeText(w, Text::name);
    json::writeKey(w, "kind");
    json::writeString(w, mediaKindName(kind_));
    json::writeKey(w, "url");
    writeText(w, Text::url);
    json::writeKey(w, "imageUrl");
    writeText(w, Text::imageUrl);
    json::writeKey(w, "group");
    writeText(w, Text::group);
    json::writeKey(w, "description");
    writeText(w, Text::description);
    json::writeKey(w, "year");
    writeText(w, Text::year);
    json::writeKey(w, "genre");
    writeText(w, Text::genre);
    json::writeKey(w, "duration");
    writeText(w, Text::duration);
    json::writeKey(w, "rating");
    // Only finite ratings are ever held; guard anyway so the file stays valid JSON.
    if (hasRating_ && std::isfinite(rating_))
        w.Double(rating_);
    else
        w.Null();
    json::writeKey(w, "parentId");
    if (hasParentId_)
        writeText(w, Text::parentId);
    else
        w.Null();
    if (headers_) {
        json::writeKey(w, "httpHeaders");
        w.StartObject();
        for (const auto& [name, value] : *headers_) {
            json::writeString(w, name);
            json::writeString(w, value);
        }
        w.EndObject();
    }
    if (archiveDays_ > 0) {
        json::writeKey(w, "archiveDays");
        w.Int(archiveDays_);
    }
    if (channelNumber_ > 0) {
        json::writeKey(w, "channelNumber");
        w.Int(channelNumber_);
    }
    if (has(Text::director)) {
        json::writeKey(w, "director");
        writeText(w, Text::director);
    }
    if (has(Text::cast)) {
        json::writeKey(w, "cast");
        writeText(w, Text::cast);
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
                case 2:
                    if (key == "id") fId = v;
                    break;
                case 3:
                    if (key == "url") fUrl = v;
                    break;
                case 4:
                    if (key == "name")
                        fName = v;
                    else if (key == "kind")
                        fKind = v;
                    else if (key == "year")
                        fYear = v;
                    else if (key == "cast")
                        fCast = v;
                    break;
                case 5:
                    if (key == "group")
                        fGroup = v;
                    else if (key == "genre")
                        fGenre = v;
                    break;
                case 6:
                    if (key == "rating") fRating = v;
                    break;
                case 8:
                    if (key == "imageUrl")
                        fImage = v;
                    else if (key == "duration")
                        fDuration = v;
                    else if (key == "parentId")
                        fParent = v;
                    else if (key == "director")
                        fDirector = v;
                    break;
                case 11:
                    if (key == "description")
                        fDesc = v;
                    else if (key == "httpHeaders")
                        fHeaders = v;
                    else if (key == "archiveDays")
                        fArchive = v;
                    break;
                case 13:
                    if (key == "channelNumber") fChannel = v;
                    break;
                default: break;
            }
        }
    }
    // Texts go from the document's UTF-8 (valid, as the parser checks it) into the item without a
    // QString in between; only values that are not strings are written out as text first.
    QByteArray owned[MediaItemTexts::kCount];
    QByteArrayView texts[MediaItemTexts::kCount];
    const auto textOf = [&](Text field, const std::optional<json::Element>& v, QByteArrayView fallback,
                            bool stringsOnly = false) {
        const int i = int(field);
        if (json::isNull(v)) {
            texts[i] = fallback;
        } else if (v->is_string()) {
            const std::string_view utf8(*v);
            texts[i] = QByteArrayView(utf8.data(), qsizetype(utf8.size()));
        } else if (!stringsOnly) {
            owned[i] = json::textForm(*v).toUtf8();
            texts[i] = owned[i];
        }
    };
    static const QByteArray unnamed = kUnnamed.toUtf8();
    static const QByteArray otherGroup = kOtherGroup.toUtf8();
    textOf(Text::id, fId, "null");
    textOf(Text::name, fName, unnamed);
    textOf(Text::url, fUrl, {});
    textOf(Text::imageUrl, fImage, {});
    textOf(Text::group, fGroup, otherGroup);
    textOf(Text::description, fDesc, {});
    textOf(Text::year, fYear, {});
    textOf(Text::genre, fGenre, {});
    textOf(Text::duration, fDuration, {});
    textOf(Text::parentId, fParent, {});
    textOf(Text::director, fDirector, {}, true);
    textOf(Text::cast, fCast, {}, true);

    MediaItem item;
    item.texts_ = MediaItemTexts::encodeUtf8(texts);
    if (fKind && fKind->is_string()) {
        // The member names, exactly (case matters).
        const std::string_view k(*fKind);
        if (k == "movie")
            item.kind_ = MediaKind::movie;
        else if (k == "series")
            item.kind_ = MediaKind::series;
        else if (k == "episode")
            item.kind_ = MediaKind::episode;
    }
    if (auto r = json::isNull(fRating) ? std::nullopt : parseRealText(json::textForm(*fRating));
        r && std::isfinite(*r)) {
        item.rating_ = *r;
        item.hasRating_ = true;
    }
    item.hasParentId_ = !json::isNull(fParent);
    if (MediaHeaders headers = readStoredHeaders(fHeaders); !headers.isEmpty())
        item.headers_ = std::make_unique<MediaHeaders>(std::move(headers));
    item.archiveDays_ = archiveDaysFromJson(fArchive);
    item.channelNumber_ = static_cast<std::uint16_t>(channelNumberFromJson(fChannel));
    return item;
}

std::optional<QString> canonicalMediaHeaderName(QStringView name) {
    static const QString names[] = {QStringLiteral("User-Agent"), QStringLiteral("Referer"), QStringLiteral("Origin")};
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
