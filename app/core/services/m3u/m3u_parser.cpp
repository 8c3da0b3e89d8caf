#include "core/services/m3u/m3u_parser.h"

#include "core/services/catalog/stable_hash.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/m3u/m3u_ids.h"
#include "core/services/m3u/m3u_kind.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/util/async.h"
#include "core/util/free_storage.h"
#include "core/util/json.h"
#include "core/util/parallel_for.h"
#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace oxlen {

namespace {

const QString kUnnamedChannel = QString::fromUtf8("İsimsiz kanal");

// ---- Bytes -------------------------------------------------------------------------------

using Byte = unsigned char;

struct Span {
    const Byte* b = nullptr;
    const Byte* e = nullptr;
    qsizetype size() const { return e - b; }
    bool empty() const { return b == e; }
    bool startsWith(const char* literal, qsizetype n) const {
        return size() >= n && std::memcmp(b, literal, size_t(n)) == 0;
    }
    Span from(qsizetype offset) const { return {b + offset, e}; }
    QByteArrayView view() const { return QByteArrayView(reinterpret_cast<const char*>(b), size()); }
    QString decode() const { return QString::fromUtf8(reinterpret_cast<const char*>(b), size()); }
};

template <size_t N>
bool startsWith(const Span& s, const char (&literal)[N]) {
    return s.startsWith(literal, qsizetype(N - 1));
}

// Length of the white space (in the trimming sense: Unicode White_Space and U+FEFF) that starts
// at p, 0 when none. Only complete sequences count, as the lenient decoder would read them.
qsizetype spaceAt(const Byte* p, const Byte* end) {
    const Byte c = *p;
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c < 0xC2) return 0;
    const qsizetype left = end - p;
    if (c == 0xC2) return (left >= 2 && (p[1] == 0x85 || p[1] == 0xA0)) ? 2 : 0;
    if (left < 3) return 0;
    if (c == 0xE1) return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
    if (c == 0xE2) {
        if (p[1] == 0x80 && (p[2] <= 0x8A || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF) && p[2] >= 0x80) return 3;
        return (p[1] == 0x81 && p[2] == 0x9F) ? 3 : 0;
    }
    if (c == 0xE3) return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
    if (c == 0xEF) return (p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
    return 0;
}

// The same for a sequence that ends just before `end`.
qsizetype spaceBefore(const Byte* begin, const Byte* end) {
    const qsizetype left = end - begin;
    const Byte c = end[-1];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c < 0x80 || c > 0xBF) return 0;
    if (left >= 2 && spaceAt(end - 2, end) == 2) return 2;
    if (left >= 3 && spaceAt(end - 3, end) == 3) return 3;
    return 0;
}

Span trim(Span s) {
    while (s.b < s.e) {
        const qsizetype n = spaceAt(s.b, s.e);
        if (n == 0) break;
        s.b += n;
    }
    while (s.e > s.b) {
        const qsizetype n = spaceBefore(s.b, s.e);
        if (n == 0) break;
        s.e -= n;
    }
    return s;
}

// ECMAScript \s at p: the trimming set without U+0085.
qsizetype regexSpaceAt(const Byte* p, const Byte* end) {
    if (p[0] == 0xC2 && end - p >= 2 && p[1] == 0x85) return 0;
    return spaceAt(p, end);
}

// Lines end at CR LF, LF or a lone CR; the positions of the next CR and LF are remembered, so a
// text with only one kind of line break is still read in linear time.
class LineReader {
public:
    LineReader(const Byte* begin, const Byte* end) : p_(begin), end_(end) {}

    bool next(Span& line) {
        if (p_ >= end_) return false;
        if (lf_ < p_) lf_ = find('\n');
        if (cr_ < p_) cr_ = find('\r');
        const Byte* stop = std::min(lf_, cr_);
        line = trim(Span{p_, stop});
        lineEnd_ = stop;
        if (stop == end_)
            p_ = end_;
        else if (*stop == '\r' && stop + 1 < end_ && stop[1] == '\n')
            p_ = stop + 2;
        else
            p_ = stop + 1;
        return true;
    }
    // The position after the last line's break.
    const Byte* position() const { return p_; }

private:
    const Byte* find(char c) const {
        const void* hit = std::memchr(p_, c, size_t(end_ - p_));
        return hit ? static_cast<const Byte*>(hit) : end_;
    }
    const Byte* p_;
    const Byte* end_;
    const Byte* lf_ = nullptr;
    const Byte* cr_ = nullptr;
    const Byte* lineEnd_ = nullptr;
};

bool isOptionNameChar(char16_t c) {
    return isAsciiAlnum(c) || c == u'_' || c == u'-';
}

// The start of the header options: the first "|", not the first character, followed by
// "name=". -1 when the line has none.
template <class Ch>
qsizetype headerOptionsStart(const Ch* s, qsizetype n) {
    qsizetype bar = -1;
    for (qsizetype i = 0; i < n; ++i)
        if (s[i] == Ch('|')) {
            bar = i;
            break;
        }
    if (bar <= 0) return -1;
    qsizetype j = bar + 1;
    while (j < n && isOptionNameChar(char16_t(std::make_unsigned_t<Ch>(s[j])))) ++j;
    if (j == bar + 1 || j >= n || s[j] != Ch('=')) return -1;
    return bar;
}

bool isBareScheme(QByteArrayView scheme) {
    static const char* const schemes[] = {"http", "https", "rtmp", "rtmps", "rtsp", "rtp", "udp", "mms", "mmsh"};
    for (const char* known : schemes) {
        const qsizetype n = qsizetype(std::strlen(known));
        if (scheme.size() != n) continue;
        bool same = true;
        for (qsizetype i = 0; i < n && same; ++i) same = char(asciiLower(char16_t(Byte(scheme[i])))) == known[i];
        if (same) return true;
    }
    return false;
}

// Whether a stream line of a bare list has bare-URL information (the name comes later).
bool hasBareInfo(Span line) {
    const qsizetype bar = headerOptionsStart(line.b, line.size());
    const Span url = bar < 0 ? line : Span{line.b, line.b + bar};
    const auto split = splitUriUtf8(url.view());
    if (!split || !split->hasScheme || !isBareScheme(url.view().first(split->schemeEnd))) return false;
    return split->hasAuthority && split->hostEnd > split->hostBegin;
}

bool parsesWithScheme(Span line) {
    const auto split = splitUriUtf8(line.view());
    return split && split->hasScheme;
}

// ---- Mode scan and first pass ------------------------------------------------------------

bool hasExtinfLine(const Byte* begin, const Byte* end) {
    const Byte* p = begin;
    while (p < end) {
        const void* hash = std::memchr(p, '#', size_t(end - p));
        if (!hash) return false;
        const Byte* h = static_cast<const Byte*>(hash);
        if (end - h < 7 || std::memcmp(h, "#EXTINF", 7) != 0) {
            p = h + 1;
            continue;
        }
        // Walk back over what may be white space; a line start there makes it a directive.
        const Byte* q = h;
        while (q > begin && q[-1] != '\n' && q[-1] != '\r' &&
               (q[-1] >= 0x80 || q[-1] == ' ' || q[-1] == '\t' || q[-1] == 0x0B || q[-1] == 0x0C))
            --q;
        if (q == begin || q[-1] == '\n' || q[-1] == '\r') {
            if (trim(Span{q, h + 7}).b == h) return true;
        }
        p = h + 1;
    }
    return false;
}

struct EntrySpan {
    qsizetype region;  // the "#EXTINF" line, or in a bare list the line after the previous stream line
    qsizetype streamBegin;
    qsizetype streamEnd;
};

// The same, kept for every entry until the items are made: offsets from the region.
struct StoredSpan {
    qsizetype region;
    std::uint32_t streamOffset;
    std::uint32_t streamSize;
};

// The first pass runs on chunks of whole lines in parallel. A chunk cannot know whether its
// first stream line has a pending "#EXTINF" line before it, nor where its region starts; that
// line is kept aside and decided when the chunks are stitched together in order.
struct ChunkScan {
    bool hasLeading = false;  // a stream line before any "#EXTINF" line of the chunk
    qsizetype leadingBegin = 0, leadingEnd = 0;
    bool leadingUsable = false;  // has a scheme (and bare-URL information in a bare list)
    std::vector<EntrySpan> entries;
    bool sawStream = false;
    qsizetype afterLastStream = 0;  // the line after the chunk's last stream line
    bool endPending = false;        // an "#EXTINF" line after the last stream line
    qsizetype endPendingBegin = 0;
};

void scanChunk(const Byte* data, qsizetype begin, qsizetype end, bool extinf, std::atomic<qsizetype>& certain,
               ChunkScan& out) {
    LineReader lines(data + begin, data + end);
    Span line;
    bool pending = false;
    bool known = false;  // whether the pending state is this chunk's own
    qsizetype pendingBegin = 0;
    qsizetype regionBegin = begin;
    while (lines.next(line)) {
        if (line.empty()) continue;
        if (line.b[0] == '#') {
            if (extinf && startsWith(line, "#EXTINF")) {
                pending = true;
                known = true;
                pendingBegin = line.b - data;
            }
            continue;
        }
        const bool usable = (extinf || hasBareInfo(line)) && parsesWithScheme(line);
        if (!known) {
            out.hasLeading = true;
            out.leadingBegin = line.b - data;
            out.leadingEnd = line.e - data;
            out.leadingUsable = usable;
        } else if (usable && (!extinf || pending)) {
            // Past the limit the whole parse fails: stop collecting.
            if (certain.fetch_add(1, std::memory_order_relaxed) >= kMaxM3uEntries) return;
            out.entries.push_back({extinf ? pendingBegin : regionBegin, line.b - data, line.e - data});
        }
        known = true;
        pending = false;
        out.sawStream = true;
        regionBegin = out.afterLastStream = lines.position() - data;
    }
    out.endPending = pending;
    out.endPendingBegin = pendingBegin;
}

// Chunk limits at line starts, about `target` bytes apart.
std::vector<qsizetype> chunkLimits(const Byte* data, qsizetype size, qsizetype target) {
    std::vector<qsizetype> limits{0};
    qsizetype from = 0;
    for (qsizetype nominal = target; nominal < size; nominal += target) {
        qsizetype p = std::max(nominal, from);
        while (p < size && data[p] != '\n' && data[p] != '\r') ++p;
        if (p >= size) break;
        p += (data[p] == '\r' && p + 1 < size && data[p + 1] == '\n') ? 2 : 1;
        if (p >= size) break;
        if (p > limits.back()) limits.push_back(p);
        from = p;
    }
    limits.push_back(size);
    return limits;
}

std::vector<EntrySpan> findEntries(const Byte* data, qsizetype size, bool extinf) {
    const std::vector<qsizetype> limits = chunkLimits(data, size, 1 << 20);
    const qsizetype chunks = qsizetype(limits.size()) - 1;
    std::vector<ChunkScan> scans(static_cast<size_t>(chunks));
    std::atomic<qsizetype> certain{0};
    parallelFor(chunks, 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype c = begin; c < end; ++c)
            scanChunk(data, limits[size_t(c)], limits[size_t(c) + 1], extinf, certain, scans[size_t(c)]);
    });
    if (certain.load() > kMaxM3uEntries) throw M3uLoadException::tooLarge();

    std::vector<EntrySpan> entries;
    bool pending = false;
    qsizetype pendingBegin = 0;
    qsizetype regionBegin = 0;
    for (ChunkScan& scan : scans) {
        if (scan.hasLeading && scan.leadingUsable && (!extinf || pending)) {
            if (qsizetype(entries.size()) >= kMaxM3uEntries) throw M3uLoadException::tooLarge();
            entries.push_back({extinf ? pendingBegin : regionBegin, scan.leadingBegin, scan.leadingEnd});
        }
        if (qsizetype(entries.size() + scan.entries.size()) > kMaxM3uEntries) throw M3uLoadException::tooLarge();
        entries.insert(entries.end(), scan.entries.begin(), scan.entries.end());
        freeStorage(scan.entries);
        if (scan.sawStream) {
            regionBegin = scan.afterLastStream;
            pending = scan.endPending;
            pendingBegin = scan.endPendingBegin;
        } else if (scan.endPending) {
            pending = true;
            pendingBegin = scan.endPendingBegin;
        }
    }
    return entries;
}

// ---- Second pass: one entry ----------------------------------------------------------------

void setHeader(MediaHeaders& headers, const QString& name, QString value) {
    for (auto& header : headers)
        if (header.first == name) {
            header.second = std::move(value);
            return;
        }
    headers.append({name, std::move(value)});
}

bool acceptableHeaderValue(const QString& value) {
    return isValidMediaHeaderValue(value) && !hasSensitiveUrl(value);
}

struct AttributeValue {
    bool present = false;
    Span value;
};

struct Extinf {
    AttributeValue tvgId, tvgName, groupTitle, tvgLogo, tvgType, type, tvgChno;
    Span title;
};

bool isAttributeNameChar(Byte c) {
    return isAsciiAlnum(c) || c == '_' || c == '-';
}

AttributeValue* attributeSlot(Extinf& info, Span name) {
    switch (name.size()) {
        case 4: return startsWith(name, "type") ? &info.type : nullptr;
        case 6: return startsWith(name, "tvg-id") ? &info.tvgId : nullptr;
        case 8:
            if (startsWith(name, "tvg-name")) return &info.tvgName;
            if (startsWith(name, "tvg-logo")) return &info.tvgLogo;
            if (startsWith(name, "tvg-type")) return &info.tvgType;
            if (startsWith(name, "tvg-chno")) return &info.tvgChno;
            return nullptr;
        case 11: return startsWith(name, "group-title") ? &info.groupTitle : nullptr;
        default: return nullptr;
    }
}

Extinf readExtinf(Span line) {
    Extinf info;
    // The first comma outside quotes ends the attributes.
    const Byte* comma = nullptr;
    bool inDouble = false;
    bool inSingle = false;
    for (const Byte* p = line.b; p < line.e; ++p) {
        if (*p == '\'' && !inDouble)
            inSingle = !inSingle;
        else if (*p == '"' && !inSingle)
            inDouble = !inDouble;
        else if (*p == ',' && !inDouble && !inSingle) {
            comma = p;
            break;
        }
    }
    const Span attributes{line.b, comma ? comma : line.e};
    info.title = comma ? trim(Span{comma + 1, line.e}) : Span{line.e, line.e};

    // Leftmost, non-overlapping matches of name=("..."|'...'|[^\s,]+). The next quote of each
    // kind is remembered so that unclosed quotes cannot make the scan quadratic.
    const Byte* nextDouble = nullptr;
    const Byte* nextSingle = nullptr;
    const auto findQuote = [&](const Byte*& cache, Byte quote, const Byte* from) {
        if (cache == attributes.e || (cache && cache >= from)) return cache;
        const void* hit = std::memchr(from, quote, size_t(attributes.e - from));
        cache = hit ? static_cast<const Byte*>(hit) : attributes.e;
        return cache;
    };
    const Byte* p = attributes.b;
    const Byte* end = attributes.e;
    while (p < end) {
        if (!isAttributeNameChar(*p)) {
            ++p;
            continue;
        }
        const Byte* nameEnd = p;
        while (nameEnd < end && isAttributeNameChar(*nameEnd)) ++nameEnd;
        if (nameEnd >= end || *nameEnd != '=') {
            p = nameEnd;
            continue;
        }
        const Byte* v = nameEnd + 1;
        Span value;
        const Byte* matchEnd = nullptr;
        if (v < end && (*v == '"' || *v == '\'')) {
            const Byte* close = findQuote(*v == '"' ? nextDouble : nextSingle, *v, v + 1);
            if (close < end) {
                value = {v + 1, close};
                matchEnd = close + 1;
            }
        }
        if (!matchEnd) {
            const Byte* run = v;
            while (run < end && *run != ',') {
                const qsizetype space = *run < 0x80 ? (spaceAt(run, end) ? 1 : 0) : regexSpaceAt(run, end);
                if (space) break;
                ++run;
            }
            if (run > v) {
                value = {v, run};
                matchEnd = run;
            }
        }
        if (!matchEnd) {
            p = nameEnd;
            continue;
        }
        if (AttributeValue* slot = attributeSlot(info, Span{p, nameEnd})) *slot = {true, value};
        p = matchEnd;
    }
    return info;
}

struct ChunkContext {
    M3uKindCache kinds;
    // Group titles, types and other repeated short texts; they stay at their address until the
    // context goes, as the id fields point at them.
    QHash<QByteArray, const QString*> index;
    std::deque<QString> texts;
    std::deque<QByteArray> tvgIds;  // sanitised tvg-ids that are not the playlist's own bytes
    simdjson::dom::parser json;

    const QString& intern(Span s) {
        const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char*>(s.b), s.size());
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            texts.push_back(s.decode());
            it = index.insert(QByteArray(key.constData(), key.size()), &texts.back());
        }
        return **it;
    }
};

void readVlcOption(Span rest, MediaHeaders& headers) {
    const void* eqHit = std::memchr(rest.b, '=', size_t(rest.size()));
    if (!eqHit || eqHit == rest.b) return;
    const Byte* eq = static_cast<const Byte*>(eqHit);
    const Span option = trim(Span{rest.b, eq});
    QByteArray name(reinterpret_cast<const char*>(option.b), option.size());
    for (char& c : name) c = char(asciiLower(char16_t(Byte(c))));
    QString header;
    if (name == "http-user-agent")
        header = QStringLiteral("User-Agent");
    else if (name == "http-referrer" || name == "http-referer")
        header = QStringLiteral("Referer");
    else if (name == "http-origin")
        header = QStringLiteral("Origin");
    else
        return;
    QString value = trim(Span{eq + 1, rest.e}).decode();
    if (acceptableHeaderValue(value)) setHeader(headers, header, std::move(value));
}

void readHttpDirective(Span rest, MediaHeaders& headers, simdjson::dom::parser& parser) {
    // Through a lenient decoding, so malformed UTF-8 reads as U+FFFD like the rest of the text.
    const QByteArray bytes = rest.decode().toUtf8();
    json::Object object;
    if (json::parse(parser, bytes).get(object) != simdjson::SUCCESS) return;
    // A repeated member keeps its first position and its last value.
    std::vector<std::pair<std::string_view, json::Element>> members;
    for (const auto member : object) {
        const std::string_view key = member.key;
        auto same = std::find_if(members.begin(), members.end(), [key](const auto& m) { return m.first == key; });
        if (same != members.end())
            same->second = member.value;
        else
            members.emplace_back(key, member.value);
    }
    for (const auto& [key, value] : members) {
        if (!value.is_string()) continue;
        const auto name = canonicalMediaHeaderName(json::toQString(key));
        if (!name) continue;
        QString text = trimmedText(json::toQString(std::string_view(value)));
        if (acceptableHeaderValue(text)) setHeader(headers, *name, std::move(text));
    }
}

void readHeaderOptions(const QString& url, MediaHeaders& headers) {
    const qsizetype bar = headerOptionsStart(url.utf16(), url.size());
    if (bar < 0) return;
    const QStringView options = QStringView(url).mid(bar + 1);
    qsizetype start = 0;
    while (start <= options.size()) {
        qsizetype end = options.indexOf(u'&', start);
        if (end < 0) end = options.size();
        const QStringView piece = options.mid(start, end - start);
        start = end + 1;
        const qsizetype eq = piece.indexOf(u'=');
        if (eq <= 0) continue;
        const auto name = canonicalMediaHeaderName(piece.left(eq));
        if (!name) continue;
        auto value = percentDecode(piece.mid(eq + 1));
        if (!value) continue;
        QString text = trimmedText(*value);
        if (acceptableHeaderValue(text)) setHeader(headers, *name, std::move(text));
    }
}

QString bareName(const QString& url) {
    const QString playback = m3uPlaybackUrl(url);
    const auto uri = UriReference::parse(playback);
    if (!uri) return QString();
    QString storage;
    QStringView path = uri->normalPath(storage);
    while (path.endsWith(u'/')) path.chop(1);
    QStringView last = path.mid(path.lastIndexOf(u'/') + 1);
    QString decoded;
    if (last.contains(u'%')) {
        decoded = percentDecodeOrRaw(last);
        last = decoded;
    }
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0) last.truncate(dot);
    last = trimmedView(last);
    for (QChar c : last)
        if (c == u'=' || c == u'@' || c.unicode() < 32 || c.unicode() == 127) return QString();
    return last.toString();
}

int channelNumber(Span text) {
    const Span t = trim(text);
    if (t.empty()) return 0;
    int value = 0;
    for (const Byte* p = t.b; p < t.e; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
        if (value > 9999) return 0;
    }
    return value;
}

// What the first pass worked out of an entry, taken by the second instead of working it out again.
struct FirstPass {
    MediaKind kind = MediaKind::live;
    std::uint16_t channelNumber = 0;
};

// The stream line and the "#EXTINF" line of an entry, and its title as read.
struct EntryHead {
    Extinf info;   // empty in a bare list
    QString url;   // the stream line
    QString name;  // the title, else tvg-name; in a bare list, from the URL
};

EntryHead readHead(const Byte* data, const EntrySpan& span, bool extinf) {
    EntryHead head;
    head.url = Span{data + span.streamBegin, data + span.streamEnd}.decode();
    if (!extinf) {
        head.name = bareName(head.url);
        return head;
    }
    // The region of an entry of an extended playlist starts at its "#EXTINF" line.
    LineReader lines(data + span.region, data + span.streamBegin);
    Span line;
    if (lines.next(line)) head.info = readExtinf(line);
    const Extinf& info = head.info;
    head.name =
        info.title.empty() ? (info.tvgName.present ? info.tvgName.value.decode() : QString()) : info.title.decode();
    return head;
}

const QString& textOrEmpty(const QString* text) {
    static const QString empty;
    return text ? *text : empty;
}

// The first pass: what the entry's id depends on, its kind and its channel number.
void readIdFields(const Byte* data, const EntrySpan& span, bool extinf, ChunkContext& context, M3uIdFields& id,
                  FirstPass& first) {
    const EntryHead head = readHead(data, span, extinf);
    const Extinf& info = head.info;
    const QString* groupTitle = info.groupTitle.present ? &context.intern(info.groupTitle.value) : nullptr;
    const QString* type = info.tvgType.present ? &context.intern(info.tvgType.value)
                          : info.type.present  ? &context.intern(info.type.value)
                                               : nullptr;
    if (info.tvgId.present) {
        const Span raw = trim(info.tvgId.value);
        const QString tvgId = sanitizeTvgId(raw.decode());
        if (!tvgId.isEmpty()) {
            QByteArray utf8 = tvgId.toUtf8();
            id.tvgIdSize = std::uint32_t(utf8.size());
            // Most tvg-ids are kept as written: they are read from the playlist's own bytes.
            if (utf8 == raw.view()) {
                id.tvgIdData = reinterpret_cast<const char*>(raw.b);
            } else {
                context.tvgIds.push_back(std::move(utf8));
                id.tvgIdData = context.tvgIds.back().constData();
            }
        }
    }
    id.setUrl(head.url);
    id.groupTitle = groupTitle;
    id.type = type;
    first.kind = context.kinds.inferKindWithType(textOrEmpty(groupTitle), head.name, textOrEmpty(type), head.url);
    const int chno = info.tvgChno.present ? channelNumber(info.tvgChno.value) : 0;
    first.channelNumber = std::uint16_t(first.kind == MediaKind::live ? chno : 0);
}

// The second pass: the entry as an item, without its id.
MediaItemData buildItem(const Byte* data, const EntrySpan& span, bool extinf, ChunkContext& context,
                        const FirstPass& first) {
    EntryHead head = readHead(data, span, extinf);
    const Extinf& info = head.info;
    MediaItemData item;
    item.url = std::move(head.url);

    const QString* extGroup = nullptr;
    LineReader lines(data + span.region, data + span.streamBegin);
    Span line;
    bool headLine = extinf;  // already read
    while (lines.next(line)) {
        if (headLine) {
            headLine = false;
            continue;
        }
        if (line.empty() || line.b[0] != '#') continue;
        if (startsWith(line, "#EXTVLCOPT:")) {
            readVlcOption(line.from(11), item.httpHeaders);
        } else if (startsWith(line, "#EXTHTTP:")) {
            readHttpDirective(line.from(9), item.httpHeaders, context.json);
        } else if (startsWith(line, "#EXTGRP:")) {
            const Span group = trim(line.from(8));
            extGroup = group.empty() ? nullptr : &context.intern(group);
        }
    }
    readHeaderOptions(item.url, item.httpHeaders);

    if (info.tvgLogo.present) item.imageUrl = info.tvgLogo.value.decode();
    const QString title = trimmedText(head.name);
    item.name = title.isEmpty() ? kUnnamedChannel : title;
    item.kind = first.kind;
    item.channelNumber = first.channelNumber;

    QString group = info.groupTitle.present ? trimmedText(context.intern(info.groupTitle.value)) : QString();
    if (group.isEmpty() && extGroup && (item.kind == MediaKind::live || item.kind == MediaKind::movie)) {
        const MediaKind neutral = context.kinds.inferMediaKind(kOtherGroup, item.name, item.url);
        if ((neutral == MediaKind::live || neutral == MediaKind::movie) &&
            context.kinds.inferMediaKind(*extGroup, item.name, item.url) == neutral)
            group = trimmedText(*extGroup);
    }
    item.group = group.isEmpty() ? kOtherGroup : group;
    return item;
}

// The texts of an entry that ids compare where keys collide.
M3uEntryTexts entryTexts(const Byte* data, const EntrySpan& span, bool extinf) {
    EntryHead head = readHead(data, span, extinf);
    M3uEntryTexts t{std::move(head.name), std::move(head.url), QString()};
    if (head.info.tvgLogo.present) t.logo = head.info.tvgLogo.value.decode();
    return t;
}

// The "#EXTINF" line and the stream line of an entry as written.
M3uEntryBytes entryBytes(const Byte* data, const EntrySpan& span, bool extinf) {
    M3uEntryBytes bytes;
    bytes.url = Span{data + span.streamBegin, data + span.streamEnd}.view();
    if (!extinf) return bytes;
    LineReader lines(data + span.region, data + span.streamBegin);
    Span line;
    if (lines.next(line)) bytes.head = line.view();
    return bytes;
}

M3uPlaylist parseBytes(const Byte* data, qsizetype size) {
    const bool extinf = hasExtinfLine(data, data + size);
    std::vector<StoredSpan> spans;
    {
        const std::vector<EntrySpan> found = findEntries(data, size, extinf);
        if (found.empty()) throw M3uLoadException::noPlayableStream();
        spans.resize(found.size());
        for (size_t i = 0; i < found.size(); ++i) {
            const EntrySpan& f = found[i];
            // A region longer than 4 GiB cannot be kept in this form; such a playlist is refused
            // like one over the entry limit.
            if (f.streamEnd - f.region > qsizetype(UINT32_MAX)) throw M3uLoadException::tooLarge();
            spans[i] = {f.region, std::uint32_t(f.streamBegin - f.region), std::uint32_t(f.streamEnd - f.streamBegin)};
        }
    }
    const auto spanAt = [&](size_t i) {
        const StoredSpan& s = spans[i];
        const qsizetype begin = s.region + s.streamOffset;
        return EntrySpan{s.region, begin, begin + s.streamSize};
    };

    // Items are made once, when their ids are known: the first pass keeps only what the ids
    // depend on, and the second reads each entry again (cheaper than holding every entry's
    // texts twice).
    const qsizetype n = qsizetype(spans.size());
    constexpr qsizetype kChunk = 2048;
    std::vector<M3uIdFields> fields(static_cast<size_t>(n));
    std::vector<FirstPass> firstPass(static_cast<size_t>(n));
    std::vector<std::unique_ptr<ChunkContext>> contexts(static_cast<size_t>((n + kChunk - 1) / kChunk));
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        auto& context = contexts[size_t(begin / kChunk)];
        context = std::make_unique<ChunkContext>();
        for (qsizetype i = begin; i < end; ++i)
            readIdFields(data, spanAt(size_t(i)), extinf, *context, fields[size_t(i)], firstPass[size_t(i)]);
    });
    const M3uIds ids = assignM3uIds(
        fields, [&](size_t i) { return entryTexts(data, spanAt(i), extinf); },
        [&](size_t i) { return entryBytes(data, spanAt(i), extinf); });
    freeStorage(fields);

    M3uPlaylist playlist;
    playlist.items.resize(static_cast<size_t>(n));
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        ChunkContext& context = *contexts[size_t(begin / kChunk)];
        for (qsizetype i = begin; i < end; ++i) {
            MediaItemData item = buildItem(data, spanAt(size_t(i)), extinf, context, firstPass[size_t(i)]);
            item.id = ids.idOf(size_t(i));
            playlist.items[size_t(i)] = std::make_shared<const MediaItem>(item);
        }
    });
    return playlist;
}

}  // namespace

M3uPlaylist parseM3uPlaylistUtf8(QByteArrayView utf8) {
    return parseBytes(reinterpret_cast<const Byte*>(utf8.data()), utf8.size());
}

M3uPlaylist parseM3uPlaylist(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return parseM3uPlaylistUtf8(utf8);
}

bool isBlankPlaylistText(QByteArrayView utf8) {
    const auto* data = reinterpret_cast<const Byte*>(utf8.data());
    return trim(Span{data, data + utf8.size()}).empty();
}

QString m3uPlaybackUrl(const QString& line) {
    const qsizetype bar = headerOptionsStart(line.utf16(), line.size());
    return bar < 0 ? line : line.left(bar);
}

QStringView m3uPlaybackUrl(QStringView line) {
    const qsizetype bar = headerOptionsStart(line.utf16(), line.size());
    return bar < 0 ? line : line.left(bar);
}

}  // namespace oxlen
