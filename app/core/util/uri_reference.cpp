/*
 * Splits URI references into components, checks them and brings them to a normal form. splitUri
 * does the parsing and yields only offsets; UriReference::parse turns these into views of the
 * caller's text, and normalized() builds an owning UriParts from them, which can be edited and
 * written back with toString(). Normalizing decodes needless escapes, adds missing ones, lowers
 * scheme and host, drops default ports and resolves dot segments. isNormal() and normalPath() are
 * quick scans that avoid this work for text already in order. The helpers at the end read path
 * segments and query parameters in decoded form.
 */
#include "core/util/uri_reference.h"

#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"

#include <limits>
#include <type_traits>

namespace oxlen {

namespace {

bool isGeneralDelimiter(char16_t c) {
    switch (c) {
        case u':':
        case u'/':
        case u'?':
        case u'#':
        case u'[':
        case u']':
        case u'@': return true;
        default: return false;
    }
}

bool isSchemeChar(char16_t c) {
    return isAsciiAlnum(c) || c == u'+' || c == u'-' || c == u'.';
}

// The values index the rows of Tables::allowed, so a new one needs a larger first dimension and a
// row filled in the constructor.
enum class Table { userInfo, regName, path, query };

// Filled at compile time, one row per component. "%" is in no row, which is what sends escapes to
// their own branch in normalizeComponent and makes the quick scans reject any text that holds one.
struct Tables {
    bool allowed[4][128] = {};
    constexpr Tables() {
        for (int c = 0; c < 128; ++c) {
            const auto ch = char16_t(c);
            const bool base = isUriUnreserved(ch) || isUriSubDelim(ch);
            allowed[int(Table::userInfo)][c] = base || ch == u':';
            allowed[int(Table::regName)][c] = base;
            allowed[int(Table::path)][c] = base || ch == u':' || ch == u'@' || ch == u'/';
            allowed[int(Table::query)][c] = base || ch == u':' || ch == u'@' || ch == u'/' || ch == u'?';
        }
    }
};

inline bool inTable(Table table, char16_t c) {
    static constexpr Tables tables;
    // The bound protects the array access: characters outside ASCII count as not allowed. 127 is a
    // control character that no row allows either.
    return c < 127 && tables.allowed[int(table)][c];
}

void appendEscapedByte(QString& out, unsigned byte) {
    static const char hex[] = "0123456789ABCDEF";
    out.append(u'%');
    out.append(QLatin1Char(hex[(byte >> 4) & 0xF]));
    out.append(QLatin1Char(hex[byte & 0xF]));
}

// UTF-8 of one code point, lone surrogates included (written as their three-byte form).
void appendEscapedCodePoint(QString& out, char32_t cp) {
    if (cp < 0x80) {
        appendEscapedByte(out, cp);
    } else if (cp < 0x800) {
        // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, written "%C3%A9".
        appendEscapedByte(out, 0xC0 | (cp >> 6));
        appendEscapedByte(out, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC gives 0xE2, 0x82 and 0xAC, written "%E2%82%AC".
        appendEscapedByte(out, 0xE0 | (cp >> 12));
        appendEscapedByte(out, 0x80 | ((cp >> 6) & 0x3F));
        appendEscapedByte(out, 0x80 | (cp & 0x3F));
    } else {
        appendEscapedByte(out, 0xF0 | (cp >> 18));
        appendEscapedByte(out, 0x80 | ((cp >> 12) & 0x3F));
        appendEscapedByte(out, 0x80 | ((cp >> 6) & 0x3F));
        appendEscapedByte(out, 0x80 | (cp & 0x3F));
    }
}

// Normal form of one component. Nothing when `failOnDelimiter` and a general delimiter is found.
std::optional<QString> normalizeComponent(QStringView text, Table table, bool failOnDelimiter, bool lowerCase) {
    // Nothing is copied until the first change, and an unchanged text is returned whole. With
    // `failOnDelimiter` off there is always a result, which is why callers dereference it
    // unchecked.
    QString out;
    bool changed = false;
    qsizetype kept = 0;  // start of the run of characters that pass unchanged
    // Copies the pending run up to `i`. The caller must then append its replacement and move
    // `kept` past the input it replaced, or that input would be copied again by the next flush.
    const auto flush = [&](qsizetype i) {
        if (!changed) {
            changed = true;
            out.reserve(text.size() + 8);
        }
        out.append(text.mid(kept, i - kept));
    };
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (inTable(table, c)) {
            if (lowerCase && c >= u'A' && c <= u'Z') {
                flush(i);
                out.append(QChar(char16_t(c + 32)));
                kept = i + 1;
            }
            ++i;
            continue;
        }
        if (c == u'%') {
            // The bound is tested before the digits are read; a "%" too close to the end counts as
            // malformed.
            const int hi = i + 2 < text.size() ? hexValue(text[i + 1].unicode()) : -1;
            const int lo = i + 2 < text.size() ? hexValue(text[i + 2].unicode()) : -1;
            // Only the stray "%" is consumed, so the characters after it are examined in their own
            // right: "%zz" becomes "%25zz".
            if (hi < 0 || lo < 0) {
                flush(i);
                out.append(QLatin1String("%25"));
                kept = ++i;
                continue;
            }
            const auto value = char16_t(hi * 16 + lo);
            // Only unreserved characters may be decoded without changing the meaning: "%7E"
            // becomes "~". "%2f" must stay an escape, because a bare "/" would split the path, and
            // only its digits are raised to "%2F".
            if (isUriUnreserved(value)) {
                flush(i);
                out.append(QChar(lowerCase ? asciiLower(value) : value));
                kept = i + 3;
            } else if (text[i + 1].unicode() >= u'a' || text[i + 2].unicode() >= u'a') {
                // Both digits are known to be hexadecimal here, so a value from "a" upwards means
                // a lower-case digit.
                flush(i);
                appendEscapedByte(out, value);
                kept = i + 3;
            }
            i += 3;
            continue;
        }
        if (failOnDelimiter && isGeneralDelimiter(c)) return std::nullopt;
        flush(i);
        char32_t cp = c;
        qsizetype len = 1;
        // A complete surrogate pair is escaped as one code point of four bytes; a lone half goes
        // through as it is.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            len = 2;
        }
        appendEscapedCodePoint(out, cp);
        i += len;
        kept = i;
    }
    if (!changed) return text.toString();
    out.append(text.mid(kept));
    return out;
}

QString removeDotSegments(const QString& path) {
    // A dot segment can only stand at the start or after a slash, so other paths skip the
    // splitting.
    if (!path.startsWith(u'.') && !path.contains(QLatin1String("/."))) return path;
    // The empty first segment of an absolute path stands for its leading slash. "/a/b/../c" splits
    // into "", "a", "b", "..", "c"; the ".." removes "b" and the join gives "/a/c".
    QStringList output;
    bool appendSlash = false;
    for (const QString& segment : path.split(u'/')) {
        appendSlash = false;
        if (segment == QLatin1String("..")) {
            if (!output.isEmpty()) {
                output.removeLast();
                // Going above the root puts the empty first segment back, so "/../a" becomes "/a"
                // and keeps its slash.
                if (output.isEmpty()) output.append(QString());
            }
            appendSlash = true;
        } else if (segment == QLatin1String(".")) {
            appendSlash = true;
        } else {
            output.append(segment);
        }
    }
    // A path that ends in "." or ".." names a directory, so it ends in a slash: "/a/." becomes
    // "/a/".
    if (appendSlash) output.append(QString());
    return output.join(u'/');
}

bool parseIpv4(QStringView text) {
    int parts = 0;
    qsizetype i = 0;
    while (true) {
        qsizetype j = i;
        int value = 0;
        // At most three digits are taken, which bounds the value at 999. A fourth digit is then
        // found where a point must be, and the text fails.
        while (j < text.size() && isAsciiDigit(text[j].unicode()) && j - i < 3)
            value = value * 10 + (text[j++].unicode() - u'0');
        // An empty part fails here, including the one after a trailing point as in "1.2.3.4." or
        // "1.2.3.".
        if (j == i || value > 255) return false;
        ++parts;
        if (j == text.size()) return parts == 4;
        if (text[j] != u'.' || parts == 4) return false;
        i = j + 1;
    }
}

bool parseIpv6(QStringView text) {
    if (text.isEmpty()) return false;
    // Counts 16-bit groups, eight in a full address.
    int groups = 0;
    bool elided = false;
    qsizetype i = 0;
    if (text.startsWith(u"::")) {
        elided = true;
        i = 2;
        if (i == text.size()) return true;
    } else if (text[0] == u':') {
        return false;
    }
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && text[j] != u':') ++j;
        const QStringView group = text.mid(i, j - i);
        if (group.contains(u'.')) {
            if (j != text.size() || !parseIpv4(group)) return false;
            groups += 2;
            break;
        }
        if (group.isEmpty() || group.size() > 4) return false;
        for (QChar c : group)
            if (hexValue(c.unicode()) < 0) return false;
        ++groups;
        if (j == text.size()) break;
        if (j + 1 < text.size() && text[j + 1] == u':') {
            // A second "::" would leave it open how many zero groups each one stands for.
            if (elided) return false;
            elided = true;
            i = j + 2;
            if (i == text.size()) break;
        } else {
            i = j + 1;
            // A single colon at the end is an error, while "1::" has already left the loop just
            // above.
            if (i == text.size()) return false;
        }
    }
    // "::" has to stand for at least one group, so at most seven may be written out beside it.
    return elided ? groups < 8 : groups == 8;
}

bool isValidIpLiteral(QStringView inside) {
    if (!inside.isEmpty() && (inside[0] == u'v' || inside[0] == u'V')) {
        const qsizetype dot = inside.indexOf(u'.');
        // The version needs at least one hexadecimal digit between the "v" and the point, and
        // something must follow the point.
        if (dot < 2 || dot + 1 >= inside.size()) return false;
        for (qsizetype i = 1; i < dot; ++i)
            if (hexValue(inside[i].unicode()) < 0) return false;
        for (qsizetype i = dot + 1; i < inside.size(); ++i) {
            const char16_t c = inside[i].unicode();
            if (!isUriUnreserved(c) && !isUriSubDelim(c) && c != u':') return false;
        }
        return true;
    }
    const qsizetype zone = inside.indexOf(u'%');
    if (zone >= 0) {
        const QStringView id = inside.mid(zone);
        // The zone's "%" must itself be escaped, and its name must not be empty. "fe80::1%25eth0"
        // passes with "fe80::1" as the address; "fe80::1%eth0" does not.
        if (!id.startsWith(u"%25") || id.size() == 3) return false;
        return parseIpv6(inside.left(zone));
    }
    return parseIpv6(inside);
}

}  // namespace

namespace {

// The split itself, on UTF-16 or on UTF-8 bytes: only ASCII characters decide it.
template <class Ch>
bool splitUri(const Ch* text, qsizetype size, UriSplit& out) {
    // Going through the unsigned type keeps a byte such as 0xC3 from being sign-extended where
    // char is signed. No byte of a multi-byte UTF-8 sequence equals an ASCII delimiter.
    const auto at = [&](qsizetype i) -> char16_t { return char16_t(std::make_unsigned_t<Ch>(text[i])); };
    const auto find = [&](char16_t c, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (at(i) == c) return i;
        return qsizetype(-1);
    };
    // Starts from a clean result, so `out` may be reused. After a false return it can be partly
    // filled and must not be read.
    out = UriSplit();
    qsizetype pos = 0;
    qsizetype stop = 0;
    // A colon introduces a scheme only if it comes before any "/", "?" or "#"; in "a/b:c" it
    // belongs to the path.
    while (stop < size) {
        const char16_t c = at(stop);
        if (c == u':' || c == u'/' || c == u'?' || c == u'#') break;
        ++stop;
    }
    if (stop < size && at(stop) == u':') {
        if (stop == 0) return false;
        bool allSchemeChars = true;
        for (qsizetype i = 0; i < stop && allSchemeChars; ++i) allSchemeChars = isSchemeChar(at(i));
        if (allSchemeChars) {
            if (!isAsciiAlpha(at(0))) return false;
            out.hasScheme = true;
            out.schemeEnd = stop;
            pos = stop + 1;
        }
    }
    if (pos + 1 < size && at(pos) == u'/' && at(pos + 1) == u'/') {
        out.hasAuthority = true;
        const qsizetype begin = pos + 2;
        qsizetype end = begin;
        while (end < size) {
            const char16_t c = at(end);
            if (c == u'/' || c == u'?' || c == u'#') break;
            ++end;
        }
        qsizetype hostBegin = begin;
        qsizetype lastAt = -1;
        // The last "@" ends the user info. An earlier one then lies inside it and fails the check
        // below, so "a@b@host" is rejected.
        for (qsizetype i = begin; i < end; ++i)
            if (at(i) == u'@') lastAt = i;
        if (lastAt >= 0) {
            out.userInfoBegin = begin;
            out.userInfoEnd = lastAt;
            for (qsizetype i = begin; i < lastAt; ++i) {
                const char16_t c = at(i);
                if (c == u'@' || c == u'[' || c == u']') return false;
            }
            hostBegin = lastAt + 1;
        } else {
            // Without an "@" the host begins where the user info does. parse() relies on this to
            // tell "//@host" from "//host".
            out.userInfoBegin = out.userInfoEnd = begin;
        }
        out.hostBegin = hostBegin;
        // The default is an empty port at the end of the authority. A port separator shows as
        // portBegin lying beyond hostEnd, which also marks the empty port of "host:".
        out.portBegin = out.portEnd = end;
        if (hostBegin < end && at(hostBegin) == u'[') {
            const qsizetype close = find(u']', hostBegin, end);
            if (close < 0) return false;
            QString inside;
            for (qsizetype i = hostBegin + 1; i < close; ++i) inside.append(QChar(at(i)));
            if (!isValidIpLiteral(inside)) return false;
            out.hostEnd = close + 1;
            if (close + 1 < end) {
                // Only a port may follow the closing bracket.
                if (at(close + 1) != u':') return false;
                out.portBegin = close + 2;
            }
        } else {
            qsizetype colon = -1;
            for (qsizetype i = hostBegin; i < end; ++i)
                if (at(i) == u':') colon = i;
            out.hostEnd = colon >= 0 ? colon : end;
            if (colon >= 0) out.portBegin = colon + 1;
            // The last colon was taken as the port separator, so one left in the host is an error:
            // "a:b:80" fails, and an IPv6 address needs its brackets.
            for (qsizetype i = hostBegin; i < out.hostEnd; ++i) {
                const char16_t c = at(i);
                if (c == u':' || c == u'[' || c == u']') return false;
            }
        }
        // Leading zeros do not count towards the limit. "000080" has two significant digits.
        qsizetype significant = 0;
        for (qsizetype i = out.portBegin; i < end; ++i) {
            const char16_t c = at(i);
            if (!isAsciiDigit(c)) return false;
            if (significant > 0 || c != u'0') ++significant;
        }
        // More digits than a 64-bit number holds.
        if (significant > 18) return false;
        pos = end;
    }
    out.pathBegin = pos;
    while (pos < size && at(pos) != u'?' && at(pos) != u'#') ++pos;
    out.pathEnd = pos;
    if (pos < size && at(pos) == u'?') {
        // Set even when nothing follows the "?", so an empty query still counts as present.
        // Further "?" characters belong to the query, which ends only at "#".
        out.queryBegin = pos + 1;
        while (pos < size && at(pos) != u'#') ++pos;
        out.queryEnd = pos;
    }
    if (pos < size && at(pos) == u'#') out.fragmentBegin = pos + 1;
    return true;
}

}  // namespace

// The offsets in the result count bytes of `bytes`, not UTF-16 units.
std::optional<UriSplit> splitUriUtf8(QByteArrayView bytes) {
    UriSplit split;
    if (!splitUri(bytes.data(), bytes.size(), split)) return std::nullopt;
    return split;
}

std::optional<UriReference> UriReference::parse(QStringView text) {
    UriSplit split;
    if (!splitUri(text.utf16(), text.size(), split)) return std::nullopt;
    // The components are views into `text`, which must outlive the returned object.
    const auto span = [&](qsizetype from, qsizetype to) { return text.mid(from, to - from); };
    UriReference uri;
    uri.hasScheme_ = split.hasScheme;
    uri.scheme_ = span(0, split.schemeEnd);
    uri.hasAuthority_ = split.hasAuthority;
    if (split.hasAuthority) {
        uri.userInfo_ = span(split.userInfoBegin, split.userInfoEnd);
        uri.host_ = span(split.hostBegin, split.hostEnd);
        uri.port_ = span(split.portBegin, split.portEnd);
        uri.hasAt_ = split.userInfoEnd > split.userInfoBegin || (split.hostBegin > split.userInfoBegin);
        uri.hasPort_ = split.portBegin > split.hostEnd;
    }
    uri.path_ = span(split.pathBegin, split.pathEnd);
    uri.hasQuery_ = split.queryBegin >= 0;
    if (uri.hasQuery_) uri.query_ = span(split.queryBegin, split.queryEnd);
    uri.hasFragment_ = split.fragmentBegin >= 0;
    if (uri.hasFragment_) uri.fragment_ = text.mid(split.fragmentBegin);
    return uri;
}

// A quick test that errs on one side: true means normalizing has nothing to do, while false may
// also be given for text it would leave alone, such as one with an escape already in normal form.
bool UriReference::isNormal() const {
    for (QChar c : scheme_)
        if (c >= u'A' && c <= u'Z') return false;
    if (hasAuthority_) {
        // toString() writes no "@" for an empty user info, so the text would change.
        if (hasAt_ && userInfo_.isEmpty()) return false;
        for (QChar c : userInfo_)
            if (!inTable(Table::userInfo, c.unicode())) return false;
        // The split has already checked the literal's syntax, so only letter case remains.
        if (host_.startsWith(u'[')) {
            for (QChar c : host_)
                if (c >= u'A' && c <= u'Z') return false;
        } else {
            for (QChar c : host_)
                if (!inTable(Table::regName, c.unicode()) || (c >= u'A' && c <= u'Z')) return false;
        }
        if (hasPort_) {
            // Ports are written back as numbers: "080" would become "80", and the colon of an
            // empty port would vanish.
            if (port_.isEmpty() || (port_.size() > 1 && port_[0] == u'0')) return false;
            if ((port_ == u"80" && schemeIs(QLatin1StringView("http"))) ||
                (port_ == u"443" && schemeIs(QLatin1StringView("https"))))
                return false;
        }
    }
    QString storage;
    // normalPath returns path_ itself when the quick scan passes and a view of `storage`
    // otherwise, so comparing the pointers tells which it was.
    if (normalPath(storage).data() != path_.data() && !path_.isEmpty()) return false;
    // With nothing in front to mark it as a path, the part before the colon could be read back as
    // a scheme.
    if (!hasScheme_ && !hasAuthority_ && !path_.startsWith(u'/') && path_.contains(u':')) return false;
    for (QChar c : query_)
        if (!inTable(Table::query, c.unicode())) return false;
    for (QChar c : fragment_)
        if (!inTable(Table::query, c.unicode())) return false;
    return true;
}

bool UriReference::schemeIs(QLatin1StringView lowerCaseScheme) const {
    return hasScheme_ && equalsAsciiLower(scheme_, lowerCaseScheme);
}

QString UriReference::normalizedPath() const {
    QString path = *normalizeComponent(path_, Table::path, false, false);
    // A relative path without scheme or authority keeps its dot segments, because "../a" can be
    // resolved only against a base.
    if (hasScheme_ || hasAuthority_ || path.startsWith(u'/')) return removeDotSegments(path);
    return path;
}

// The result refers either to the parsed text or to `storage`, so `storage` must live as long as
// the view is used.
QStringView UriReference::normalPath(QString& storage) const {
    const char16_t* p = path_.utf16();
    const qsizetype n = path_.size();
    // A leading dot goes straight to the full normalization, which also guarantees that p[i - 1]
    // below exists. Any dot after a slash does the same; "/a.ts" passes, since its dot follows a
    // letter.
    bool normal = n == 0 || p[0] != u'.';
    for (qsizetype i = 0; normal && i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'.')
            normal = p[i - 1] != u'/';
        else
            normal = inTable(Table::path, c);
    }
    if (normal) return path_;
    storage = normalizedPath();
    return storage;
}

QString UriReference::normalizedQuery() const {
    return *normalizeComponent(query_, Table::query, false, false);
}

QString UriReference::normalizedUserInfo() const {
    // The split rejected the delimiters a user info may not hold, so this always succeeds.
    return normalizeComponent(userInfo_, Table::userInfo, false, false).value_or(QString());
}

UriParts UriReference::normalized() const {
    UriParts parts;
    parts.scheme = scheme_.toString();
    for (QChar& c : parts.scheme) c = QChar(asciiLower(c.unicode()));
    parts.hasAuthority = hasAuthority_;
    if (hasAuthority_) {
        parts.userInfo = normalizedUserInfo();
        // Brackets are not in the regName row and would be escaped to "%5B" and "%5D", so a
        // literal is only lowered in case.
        if (host_.startsWith(u'['))
            parts.host = host_.toString().toLower();
        else
            parts.host = normalizeComponent(host_, Table::regName, false, true).value_or(QString());
        if (!port_.isEmpty()) {
            qint64 value = 0;
            // The split allows at most 18 significant digits, so this cannot overflow.
            for (QChar c : port_) value = value * 10 + (c.unicode() - u'0');
            parts.port = value;
            if ((parts.scheme == QLatin1String("http") && value == 80) ||
                (parts.scheme == QLatin1String("https") && value == 443))
                parts.port.reset();
        }
    }
    parts.path = normalizedPath();
    if (hasQuery_) parts.query = normalizedQuery();
    if (hasFragment_) parts.fragment = *normalizeComponent(fragment_, Table::query, false, false);
    return parts;
}

QString UriParts::toString() const {
    QString out;
    out.reserve(scheme.size() + userInfo.size() + host.size() + path.size() + (query ? query->size() : 0) +
                (fragment ? fragment->size() : 0) + 16);
    if (!scheme.isEmpty()) {
        out.append(scheme);
        out.append(u':');
    }
    if (hasAuthority) {
        out.append(QLatin1String("//"));
        if (!userInfo.isEmpty()) {
            out.append(userInfo);
            out.append(u'@');
        }
        out.append(host);
        if (port) {
            out.append(u':');
            out.append(QString::number(*port));
        }
    }
    out.append(path);
    if (query) {
        out.append(u'?');
        out.append(*query);
    }
    if (fragment) {
        out.append(u'#');
        out.append(*fragment);
    }
    return out;
}

qint64 UriParts::effectivePort() const {
    if (port) return *port;
    if (scheme == QLatin1String("http")) return 80;
    if (scheme == QLatin1String("https")) return 443;
    // 0 stands for no explicit port and a scheme without a default known here.
    return 0;
}

QStringList uriPathSegments(QStringView path) {
    // Only one slash is dropped: "//a" gives an empty segment and then "a", while "/" gives no
    // segments at all.
    if (path.startsWith(u'/')) path = path.mid(1);
    QStringList segments;
    if (path.isEmpty()) return segments;
    segments.reserve(path.count(u'/') + 1);
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = path.indexOf(u'/', start);
        const QStringView piece = slash < 0 ? path.mid(start) : path.mid(start, slash - start);
        // Decoding after the split keeps an escaped slash inside its segment. "/a%2Fb/c/" gives
        // "a/b", "c" and an empty last segment.
        segments.append(percentDecodeOrRaw(piece));
        if (slash < 0) break;
        start = slash + 1;
    }
    return segments;
}

// The last match wins: "a=1&a=2" gives "2" for "a". A later value that does not decode leaves the
// earlier one in place.
std::optional<QString> uriQueryParameter(QStringView query, QStringView name) {
    std::optional<QString> value;
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype end = query.indexOf(u'&', start);
        if (end < 0) end = query.size();
        const QStringView piece = query.mid(start, end - start);
        start = end + 1;
        const qsizetype eq = piece.indexOf(u'=');
        // Empty pieces, as in "a=1&&b=2", and pieces without a name, as in "=x", are skipped.
        if (eq == 0 || piece.isEmpty()) continue;
        const auto key = percentDecode(eq < 0 ? piece : piece.left(eq), true);
        if (!key || *key != name) continue;
        if (eq < 0) {
            // A name without "=" counts as present with an empty value, unlike a missing name,
            // which gives nullopt.
            value = QString();
        } else if (auto decoded = percentDecode(piece.mid(eq + 1), true)) {
            value = std::move(*decoded);
        }
    }
    return value;
}

QStringList UriParts::pathSegments() const {
    return uriPathSegments(path);
}

void UriParts::setPathSegments(const QStringList& segments) {
    // Taken from the old path before it is replaced at the end.
    const bool leadingSlash = hasAuthority || path.startsWith(u'/');
    // A piece that did not decode came back as written; it goes back as written too, or its
    // escapes would be escaped once more.
    QStringView old = path;
    if (old.startsWith(u'/')) old = old.mid(1);
    // These views point into `path`, so it must not be assigned before the loop is done.
    const QList<QStringView> oldPieces = old.isEmpty() ? QList<QStringView>() : old.split(u'/');
    qsizetype size = segments.size() + 1;
    for (const QString& segment : segments) size += segment.size();
    QString joined;
    joined.reserve(size);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) joined.append(u'/');
        // Matched by position. An old piece "50%" does not decode, so the unchanged segment is
        // written as "50%" and not as "50%25".
        if (i < oldPieces.size() && segments[i] == oldPieces[i] && oldPieces[i].contains(u'%') &&
            !percentDecode(oldPieces[i]))
            joined.append(segments[i]);
        else
            joined.append(encodePathSegment(segments[i]));
    }
    // After an authority a path must start with a slash, or its first segment would run into the
    // host.
    if (leadingSlash && !joined.startsWith(u'/')) joined.prepend(u'/');
    // The encoder leaves dots alone, so a segment ".." given by the caller removes the one before
    // it, except in a relative path without scheme.
    path = (!scheme.isEmpty() || hasAuthority || joined.startsWith(u'/')) ? removeDotSegments(joined) : joined;
}

}  // namespace oxlen
