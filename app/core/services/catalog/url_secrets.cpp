/*
 * Hides the credentials in an address behind "***", and puts them back from a full address that
 * still has them. Masking and detection run the same tests on user info, query and path, in a
 * broad mode and a narrower media mode. For restoring, RestoreSource takes the full address apart
 * once, and restoreSensitiveUrlMarkers then fills user info, query and path in that order, leaving
 * a marker where the source does not fit. Masking for logs starts from the ordinary mask and hides
 * further shapes that stored addresses keep.
 */
#include "core/services/catalog/url_secrets.h"

#include "core/util/log.h"
#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QHash>
#include <QList>
#include <QVarLengthArray>

#include <cstring>

namespace oxlen {

namespace {

// Masking writes this text and restoring searches for it, so the "***" literals in maskQuery and
// maskUrl have to stay equal to it.
const QString kMarker = QStringLiteral("***");

// Expects a name in lower case without '_' and '-', and compares it whole: "accesstoken" matches,
// "userid" does not. The longest entry has 13 characters, which the 16-character limits in
// isSensitiveQueryKey rely on; a longer name here would need larger ones.
bool isSensitiveName(const char* name, qsizetype n) {
    static const char* const names[] = {"user",         "username",     "pass",        "password",     "pwd",
                                        "token",        "authtoken",    "accesstoken", "refreshtoken", "bearertoken",
                                        "sessiontoken", "privatekey",   "apikey",      "auth",         "authorization",
                                        "secret",       "clientsecret", "credential",  "credentials",  "session",
                                        "signature",    "login"};
    for (const char* candidate : names)
        if (qsizetype(std::strlen(candidate)) == n && std::memcmp(candidate, name, size_t(n)) == 0) return true;
    return false;
}

// Decoding comes first, so that an escaped separator is removed like a plain one: "API%5FKey"
// becomes "api_key" and then "apikey".
QString normalizeKeyForLookup(QStringView key) {
    QString text = percentDecodeOrRaw(key, true).toLower();
    text.remove(u'_');
    text.remove(u'-');
    return text;
}

bool isKindSegment(QStringView s) {
    return equalsAsciiLower(s, QLatin1StringView("live")) || equalsAsciiLower(s, QLatin1StringView("movie")) ||
           equalsAsciiLower(s, QLatin1StringView("series"));
}

bool isPlaylistSegment(QStringView s) {
    return equalsAsciiLower(s, QLatin1StringView("playlist"));
}

bool isPlaylistType(QStringView s) {
    return equalsAsciiLower(s, QLatin1StringView("m3u")) || equalsAsciiLower(s, QLatin1StringView("m3u_plus"));
}

// "^\d+(\.[A-Za-z0-9]+)?$" with ASCII digits.
bool isStreamId(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && isAsciiDigit(s[i].unicode())) ++i;
    if (i == 0) return false;
    if (i == s.size()) return true;
    // Rejects "12x" and "12."; the loop below then rejects a second dot, as in "12.tar.gz".
    if (s[i] != u'.' || i + 1 == s.size()) return false;
    for (++i; i < s.size(); ++i)
        if (!isAsciiAlnum(s[i].unicode())) return false;
    return true;
}

// Calls `f` at least once, with an empty piece for empty text, and passes empty pieces on: "a&&b"
// gives "a", "" and "b". Joining the pieces with the separator therefore rebuilds the text. A
// return inside `f` ends that piece and not the loop, which is why callers carry flags such as
// `found`.
template <class F>
void forEachPiece(QStringView text, char16_t separator, F&& f) {
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(QChar(separator), start);
        if (end < 0) {
            f(text.mid(start));
            return;
        }
        f(text.mid(start, end - start));
        start = end + 1;
    }
}

bool queryHasParameterNamed(QStringView query, QLatin1StringView lowerName) {
    bool found = false;
    forEachPiece(query, u'&', [&](QStringView piece) {
        const qsizetype eq = piece.indexOf(u'=');
        // A piece such as "=x" has no name and is skipped, while a bare "username" without '='
        // counts as present.
        if (eq == 0 || piece.isEmpty() || found) return;
        const QStringView key = eq < 0 ? piece : piece.left(eq);
        if (percentDecodeOrRaw(key, true).toLower() == lowerName) found = true;
    });
    return found;
}

bool typeParameterIsPlaylist(QStringView query) {
    const auto type = uriQueryParameter(query, QStringLiteral("type"));
    return type && isPlaylistType(*type);
}

using Pieces = QVarLengthArray<QStringView, 16>;

// Takes off one leading slash, so "/live/u/p/5.ts" gives four pieces and "/" none; a trailing
// slash leaves an empty last piece. The pieces are views, so the text behind `path` must outlive
// them. Callers keep their `storage` string alive for that.
Pieces pathPieces(QStringView path) {
    Pieces pieces;
    if (path.startsWith(u'/')) path = path.mid(1);
    if (path.isEmpty()) return pieces;
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = path.indexOf(u'/', start);
        if (slash < 0) {
            pieces.append(path.mid(start));
            return pieces;
        }
        pieces.append(path.mid(start, slash - start));
        start = slash + 1;
    }
}

// The first index whose two following segments hold credentials, or -1. Works on the pieces
// of a normal-form path: an escape left there never stands for a letter, digit or dot, so a
// piece with one cannot be a kind word or a stream id.
qsizetype secretSegmentStart(const Pieces& pieces, QStringView query, bool media) {
    const qsizetype n = pieces.size();
    // A match needs the leading word, two credential segments and at least one segment after them.
    if (n < 4) return -1;
    int playlistType = -1;  // unknown until needed
    for (qsizetype i = 0; i < n - 2; ++i) {
        const QStringView s = pieces[i];
        if (isKindSegment(s)) {
            // Media mode accepts a kind word only as the fourth segment from the end, with a
            // stream id last: "live/u/p/5.ts" matches at 0, but "live/u/p/x/5.ts" does not. The
            // broad mode takes both.
            if (!media || (i == n - 4 && isStreamId(pieces[n - 1]))) return i;
        } else if (isPlaylistSegment(s)) {
            // The type is worked out at the first playlist word and kept, so the query is searched
            // at most once.
            if (playlistType < 0)
                playlistType = (isPlaylistType(pieces[n - 1]) || typeParameterIsPlaylist(query)) ? 1 : 0;
            if (playlistType == 1) return i;
        }
    }
    return -1;
}

bool hasSensitiveQueryPiece(QStringView query) {
    bool found = false;
    forEachPiece(query, u'&', [&](QStringView piece) {
        if (found) return;
        const qsizetype eq = piece.indexOf(u'=');
        // A key without '=' has no value to hide and does not count.
        if (eq >= 0 && isSensitiveQueryKey(piece.left(eq))) found = true;
    });
    return found;
}

// Without a scheme and an authority, or with the "oxlen-xtream" scheme, an address counts as
// having nothing to mask, and maskUrl returns it unchanged.
bool maskable(const std::optional<UriReference>& uri) {
    return uri && uri->hasScheme() && uri->hasAuthority() && !uri->schemeIs(QLatin1StringView("oxlen-xtream"));
}

QString maskQuery(QStringView query) {
    QString out;
    out.reserve(query.size());
    bool first = true;
    forEachPiece(query, u'&', [&](QStringView piece) {
        if (!first) out.append(u'&');
        first = false;
        const qsizetype eq = piece.indexOf(u'=');
        if (eq >= 0 && isSensitiveQueryKey(piece.left(eq))) {
            out.append(piece.left(eq));
            // The key stays as written and just the value is replaced, even an empty one:
            // "user=a&x=1" becomes "user=***&x=1". Number and order of the pieces stay the same,
            // which lets the restore match repeated keys by position.
            out.append(QLatin1String("=***"));
        } else {
            out.append(piece);
        }
    });
    return out;
}

// The media-mode credential segments of `address` (a stream line without its header options),
// as an index into `pieces` (those of the whole line), or -1.
qsizetype addressSecretSegmentStart(QStringView address, const Pieces& pieces) {
    const auto uri = UriReference::parse(address);
    if (!maskable(uri)) return -1;
    QString storage;
    const Pieces own = pathPieces(uri->normalPath(storage));
    const qsizetype start = secretSegmentStart(own, uri->query(), true);
    // The options may only lengthen the last segment; when they reshaped the path instead, the
    // two segments are not the ones the address holds.
    if (start < 0 || pieces.size() <= start + 2) return -1;
    for (qsizetype i = 0; i <= start + 2; ++i)
        if (pieces[i] != own[i]) return -1;
    return start;
}

// `addressEnd` < url.size(): the text from there on is header options that no path test reads.
QString maskUrl(const QString& url, bool media, qsizetype addressEnd = -1) {
    const auto uri = UriReference::parse(url);
    if (!maskable(uri)) return url;
    const bool userInfo = !uri->userInfo().isEmpty();
    const bool query = hasSensitiveQueryPiece(uri->query());
    QString storage;
    const Pieces pieces = pathPieces(uri->normalPath(storage));
    const bool options = media && addressEnd >= 0 && addressEnd < url.size();
    // The stream id test counts from the end of the path, and a slash inside the header options
    // would shift that count, so the address is tested without them.
    const qsizetype start = options ? addressSecretSegmentStart(QStringView(url).left(addressEnd), pieces)
                                    : secretSegmentStart(pieces, uri->query(), media);
    // With nothing to hide, the text goes back exactly as it came, even when it is not in normal
    // form.
    if (!userInfo && !query && start < 0) return url;
    if (uri->isNormal()) {
        // The raw pieces are the normal ones: splice the markers in.
        QString out;
        out.reserve(url.size() + 8);
        out.append(uri->scheme());
        out.append(QLatin1String("://"));
        if (userInfo) {
            // The colon is kept when there was one, because the restore compares its presence with
            // that of the source.
            out.append(uri->userInfo().contains(u':') ? QLatin1String("***:***") : QLatin1String("***"));
            out.append(u'@');
        }
        out.append(uri->host());
        if (uri->hasPort()) {
            out.append(u':');
            out.append(uri->port());
        }
        if (start < 0) {
            out.append(uri->path());
        } else {
            // The leading slash is not among the pieces, so each one gets its slash back here.
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                out.append(u'/');
                out.append(i == start + 1 || i == start + 2 ? QStringView(kMarker) : pieces[i]);
            }
        }
        if (uri->hasQuery()) {
            out.append(u'?');
            out.append(query ? maskQuery(uri->query()) : uri->query().toString());
        }
        if (uri->hasFragment()) {
            out.append(u'#');
            out.append(uri->fragment());
        }
        return out;
    }
    // An address that is not in normal form comes out normalised as well as masked, since the
    // tests above looked at its normal form.
    UriParts parts = uri->normalized();
    if (userInfo) parts.userInfo = parts.userInfo.contains(u':') ? QStringLiteral("***:***") : kMarker;
    if (parts.query) parts.query = maskQuery(*parts.query);
    if (start >= 0) {
        // `start` was found in the pieces of the normal path, so pathSegments has to count the
        // segments in the same way.
        QStringList segments = parts.pathSegments();
        segments[start + 1] = kMarker;
        segments[start + 2] = kMarker;
        parts.setPathSegments(segments);
    }
    return parts.toString();
}

// Makes the same tests as maskUrl without building a text. They look at keys and positions, not at
// values, so an address that is already masked still gives true.
bool hasSensitive(const QString& url, bool media) {
    const auto uri = UriReference::parse(url);
    if (!maskable(uri)) return false;
    if (!uri->userInfo().isEmpty() || hasSensitiveQueryPiece(uri->query())) return true;
    QString storage;
    return secretSegmentStart(pathPieces(uri->normalPath(storage)), uri->query(), media) >= 0;
}

// Expects normalised parts: the scheme is compared exactly, the host without regard to case.
bool sameOrigin(const UriParts& a, const UriParts& b) {
    return a.scheme == b.scheme && a.host.compare(b.host, Qt::CaseInsensitive) == 0 &&
           a.effectivePort() == b.effectivePort();
}

QString normalizedPathForQuery(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("/");
    QString decoded = percentDecodeOrRaw(path);
    // "/get.php/" and "/get.php" count as the same path; the size test keeps the lone "/" from
    // becoming empty.
    if (decoded.size() > 1 && decoded.endsWith(u'/')) decoded.chop(1);
    return decoded;
}

QStringList nonEmpty(const QStringList& segments) {
    QStringList out;
    for (const QString& s : segments)
        if (!s.isEmpty()) out.append(s);
    return out;
}

bool pathsLineUp(const UriParts& masked, const QStringList& maskedSegments, const UriParts& source,
                 const QStringList& sourceSegments) {
    if (!sameOrigin(masked, source)) return false;
    const qsizetype n = std::min(maskedSegments.size(), sourceSegments.size());
    for (qsizetype i = 0; i < n; ++i)
        if (maskedSegments[i] != kMarker && maskedSegments[i] != sourceSegments[i]) return false;
    return true;
}

bool hasUnbackedNonStreamMarkers(const QStringList& masked, const QStringList& sourceSegments) {
    const qsizetype n = masked.size();
    for (qsizetype i = 0; i + 2 < n; ++i) {
        if (!isKindSegment(masked[i]) || masked[i + 1] != kMarker || masked[i + 2] != kMarker) continue;
        const bool completeStreamPath = i + 4 == n && isStreamId(masked[i + 3]);
        if (completeStreamPath) continue;
        if (sourceSegments.size() <= i + 2) return true;
    }
    return false;
}

// The password comes first, and the brace initialisers below depend on that order; both fields are
// strings, so a swap would compile without complaint.
struct Pair {
    QString password;
    QString username;
};

// First "username" and first "password" of a raw query (keys lower-cased, not decoded; values
// decoded as form components and trimmed).
Pair firstQueryCredentials(QStringView query) {
    // The optionals tell "not seen" from "seen but empty": in "username=&username=bob" the first
    // one counts, and the user name stays empty.
    std::optional<QString> user;
    std::optional<QString> pass;
    forEachPiece(query, u'&', [&](QStringView piece) {
        const qsizetype eq = piece.indexOf(u'=');
        if (eq < 0) return;
        const QString key = piece.left(eq).toString().toLower();
        const bool isUser = key == QLatin1String("username");
        const bool isPass = key == QLatin1String("password");
        if ((isUser && user) || (isPass && pass) || (!isUser && !isPass)) return;
        // The trimmed view points into a temporary, so it must be copied within the same
        // expression.
        QString value = trimmedView(percentDecodeOrRaw(piece.mid(eq + 1), true)).toString();
        if (isUser)
            user = std::move(value);
        else
            pass = std::move(value);
    });
    return {pass.value_or(QString()), user.value_or(QString())};
}

// Gets the account from the address of a channel list, either "get.php" with query parameters or
// "playlist/user/password/.../m3u". Both values must be non-empty. A kind word anywhere in the
// path means a stream address and gives no result.
std::optional<Pair> xtreamListCredentials(const UriParts& parts) {
    const QStringList segments = nonEmpty(parts.pathSegments());
    if (segments.isEmpty()) return std::nullopt;
    for (const QString& s : segments)
        if (isKindSegment(s)) return std::nullopt;
    const QString query = parts.query.value_or(QString());
    if (equalsAsciiLower(segments.last(), QLatin1StringView("get.php"))) {
        Pair pair = firstQueryCredentials(query);
        if (!pair.username.isEmpty() && !pair.password.isEmpty()) return pair;
        return std::nullopt;
    }
    if (queryHasParameterNamed(query, QLatin1StringView("username")) ||
        queryHasParameterNamed(query, QLatin1StringView("password")))
        return std::nullopt;
    for (qsizetype p = 0; p < segments.size(); ++p) {
        if (!isPlaylistSegment(segments[p])) continue;
        // Two credential segments and the type must follow the playlist word: in
        // "playlist/bob/pw/m3u", p is 0 and three segments follow. The first playlist word
        // decides, and later ones are not tried.
        if (segments.size() - p - 1 < 3 || !isPlaylistType(segments.last())) return std::nullopt;
        Pair pair{trimmedView(segments[p + 2]).toString(), trimmedView(segments[p + 1]).toString()};
        if (!pair.username.isEmpty() && !pair.password.isEmpty()) return pair;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool isSensitiveQueryKey(QStringView key) {
    // Plain ASCII keys are looked up without building a text.
    char buffer[16];
    qsizetype n = 0;
    bool simple = true;
    for (QChar ch : key) {
        const char16_t c = ch.unicode();
        // Escapes, '+' and non-ASCII characters need real decoding and go the slower way below.
        if (c >= 0x80 || c == u'%' || c == u'+') {
            simple = false;
            break;
        }
        if (c == u'_' || c == u'-') continue;
        if (n == qsizetype(sizeof buffer)) return false;
        buffer[n++] = char(asciiLower(c));
    }
    if (simple) return isSensitiveName(buffer, n);
    const QString normalized = normalizeKeyForLookup(key);
    if (normalized.size() > 16) return false;
    QByteArray latin;
    for (QChar c : normalized) {
        if (c.unicode() >= 0x80) return false;
        latin.append(char(c.unicode()));
    }
    return isSensitiveName(latin.constData(), latin.size());
}

QString maskSensitiveUrl(const QString& url) {
    return maskUrl(url, false);
}

// Narrower than maskSensitiveUrl for kind words: "/live/u/p/x/y" is masked there but left alone
// here, because no stream id ends the path.
QString maskSensitiveMediaUrl(const QString& url) {
    return maskUrl(url, true);
}

QString maskSensitiveStreamLine(const QString& line, qsizetype addressEnd) {
    return maskUrl(line, true, addressEnd);
}

bool hasSensitiveUrl(const QString& url) {
    return hasSensitive(url, false);
}

bool hasSensitiveMediaUrl(const QString& url) {
    return hasSensitive(url, true);
}

bool hasSensitiveMarkers(const QString& url) {
    // A cheap test that turns away addresses without a marker, plain or fully escaped, before any
    // parsing.
    if (!url.contains(kMarker) && !containsCaseless(url, QLatin1StringView("%2a%2a%2a"))) return false;
    const auto uri = UriReference::parse(url);
    if (!uri || !(uri->schemeIs(QLatin1StringView("http")) || uri->schemeIs(QLatin1StringView("https")) ||
                  uri->schemeIs(QLatin1StringView("oxlen-xtream"))))
        return false;
    const QString userInfo = percentDecodeOrRaw(uri->normalizedUserInfo());
    if (userInfo == QLatin1String("***:***") || userInfo.contains(kMarker)) return true;
    bool marked = false;
    forEachPiece(uri->normalizedQuery(), u'&', [&](QStringView piece) {
        const qsizetype eq = piece.indexOf(u'=');
        if (marked || eq < 0) return;
        // In the query and the path a marker must be the whole value or segment; in the user info
        // above it may be a part.
        const QStringView value = piece.mid(eq + 1);
        if (value == kMarker || equalsAsciiLower(value, QLatin1StringView("%2a%2a%2a")) ||
            percentDecode(value, true) == kMarker)
            marked = true;
    });
    if (marked) return true;
    for (const QString& segment : uriPathSegments(uri->normalizedPath()))
        if (segment == kMarker || percentDecode(segment) == kMarker) return true;
    return false;
}

// Does the work that depends on the source alone, so that one object can serve many masked
// addresses. An empty or unparsable address returns before `parts_` is set, hence the usable()
// test before the restore reads it.
RestoreSource::RestoreSource(const QString& fullUrl) : text_(fullUrl) {
    if (fullUrl.isEmpty()) return;
    const auto source = UriReference::parse(fullUrl);
    if (!source) return;
    scheme_ = source->scheme().toString().toLower();
    parts_ = source->normalized();
    segments_ = nonEmpty(parts_->pathSegments());
    queryPath_ = normalizedPathForQuery(parts_->path);
    if (parts_->query) {
        forEachPiece(*parts_->query, u'&', [&](QStringView piece) {
            const qsizetype eq = piece.indexOf(u'=');
            // Spellings of one key share a list, in the order of the query:
            // "user_name=a&username=b" gives "username" with a, b. The values stay undecoded, so
            // they can go back into a query as they are.
            if (eq >= 0) queryValues_[normalizeKeyForLookup(piece.left(eq))].append(piece.mid(eq + 1).toString());
        });
    }
    // A source that is itself masked may not supply stream credentials; restoreStreamPath checks
    // this first.
    hasMarkers_ = hasSensitiveMarkers(fullUrl);
    if (auto pair = xtreamListCredentials(*parts_)) listCredentials_ = ListCredentials{pair->password, pair->username};
    // Looks in more places than xtreamListCredentials does, such as user info and stream paths.
    // These values serve paths that line up with the source, while `listCredentials_` serves
    // stream paths that do not.
    credentials_ = extractM3uCredentials(fullUrl);
}

std::optional<QString> RestoreSource::restoreStreamPath(UriParts parts, QStringList segments,
                                                        bool allowHostChange) const {
    const UriParts& sourceParts = *parts_;
    if (hasMarkers_) return std::nullopt;
    if (parts.scheme != sourceParts.scheme) return std::nullopt;
    // `allowHostChange` lifts the host and port test alone; the scheme must still be equal.
    if (!allowHostChange && (parts.host.compare(sourceParts.host, Qt::CaseInsensitive) != 0 ||
                             parts.effectivePort() != sourceParts.effectivePort()))
        return std::nullopt;
    if (!sourceParts.userInfo.isEmpty() || parts.userInfo.contains(kMarker) ||
        (parts.query && parts.query->contains(kMarker)))
        return std::nullopt;
    if (!listCredentials_) return std::nullopt;
    const qsizetype n = segments.size();
    // The path must end in kind word, marker, marker, stream id; the loop below refuses a further
    // marker elsewhere, for which there would be no value.
    if (n < 4 || !isKindSegment(segments[n - 4]) || !isStreamId(segments[n - 1]) || segments[n - 3] != kMarker ||
        segments[n - 2] != kMarker)
        return std::nullopt;
    for (qsizetype i = 0; i < n; ++i)
        if (i != n - 3 && i != n - 2 && segments[i] == kMarker) return std::nullopt;
    segments[n - 3] = listCredentials_->username;
    segments[n - 2] = listCredentials_->password;
    parts.setPathSegments(segments);
    return parts.toString();
}

bool isStreamIdSegment(QStringView segment) {
    return isStreamId(segment);
}

// Prepares the source anew on each call; for many addresses with one source, build a RestoreSource
// once and use the other overload.
QString restoreSensitiveUrlMarkers(const QString& url, const QString& fullUrl, bool allowStreamHostChange) {
    if (fullUrl.isEmpty()) return url;
    return restoreSensitiveUrlMarkers(url, RestoreSource(fullUrl), allowStreamHostChange);
}

QString restoreSensitiveUrlMarkers(const QString& url, const RestoreSource& source, bool allowStreamHostChange) {
    if (!source.usable()) return url;
    const auto masked = UriReference::parse(url);
    if (!masked || !masked->hasScheme() || !masked->hasAuthority()) return url;
    // From here on the result is the normalised form of `url`, even when no marker can be filled.
    UriParts parts = masked->normalized();
    const UriParts& sourceParts = *source.parts_;
    const bool origin = sameOrigin(parts, sourceParts);
    bool restored = false;

    // The user info is replaced as a whole, so the origin must be the same and both sides must
    // have a colon or both lack one.
    if (parts.userInfo.contains(kMarker) && !sourceParts.userInfo.isEmpty() && origin &&
        parts.userInfo.contains(u':') == sourceParts.userInfo.contains(u':')) {
        parts.userInfo = sourceParts.userInfo;
        restored = true;
    }

    if (parts.query && !parts.query->isEmpty() && parts.query->contains(kMarker)) {
        // When the query has markers but origin or path differ from the source, the restore ends
        // here, before the path step. User info filled above is kept.
        if (!origin || normalizedPathForQuery(parts.path) != source.queryPath_) return parts.toString();
        const QHash<QString, QStringList>& values = source.queryValues_;
        QHash<QString, qsizetype> taken;
        QStringList pieces;
        forEachPiece(*parts.query, u'&', [&](QStringView piece) {
            const qsizetype eq = piece.indexOf(u'=');
            if (eq >= 0 && piece.mid(eq + 1) == kMarker) {
                const QString key = normalizeKeyForLookup(piece.left(eq));
                const auto list = values.constFind(key);
                // `taken` counts the values used per key, so repeated keys are served in order:
                // "user=***&user=***" with a source of "user=a&user=b" gets a, then b. When the
                // source has run out, the piece keeps its marker.
                qsizetype& next = taken[key];
                if (list != values.constEnd() && next < list->size()) {
                    pieces.append(piece.left(eq + 1).toString() + list->at(next++));
                    restored = true;
                    return;
                }
            }
            pieces.append(piece.toString());
        });
        if (restored) parts.query = pieces.join(u'&');
    }

    if (parts.path.contains(QLatin1String("/***"))) {
        QStringList segments = parts.pathSegments();
        const QStringList& sourceSegments = source.segments_;
        // A path that differs from the source may still be a stream of the same account, which
        // restoreStreamPath decides.
        if (!pathsLineUp(parts, segments, sourceParts, sourceSegments)) {
            if (auto stream = source.restoreStreamPath(parts, segments, allowStreamHostChange)) return *stream;
            return parts.toString();
        }
        const auto& credentials = source.credentials_;
        if (hasUnbackedNonStreamMarkers(segments, sourceSegments)) return parts.toString();
        int used = 0;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (segments[i] != kMarker) continue;
            if (credentials && used < 2) {
                segments[i] = used == 0 ? credentials->username : credentials->password;
                ++used;
            } else if (i < sourceSegments.size()) {
                segments[i] = sourceSegments[i];
            }
        }
        parts.setPathSegments(segments);
    }
    return parts.toString();
}

// Tries the query, then the user info, then the path, and takes the first place where user name
// and password are both non-empty. The result carries the masked address and not the full one.
std::optional<M3uCredentials> extractM3uCredentials(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri || uri->host().isEmpty()) return std::nullopt;
    const auto found = [&](QString username, QString password) {
        return M3uCredentials{maskSensitiveUrl(url), std::move(password), std::move(username)};
    };
    const QString query = uri->normalizedQuery();
    const Pair fromQuery = firstQueryCredentials(query);
    if (!fromQuery.username.isEmpty() && !fromQuery.password.isEmpty())
        return found(fromQuery.username, fromQuery.password);

    const QString userInfo = uri->normalizedUserInfo();
    const qsizetype colon = userInfo.indexOf(u':');
    if (colon >= 0) {
        // The split is at the first colon, so "bob:a:b" has the password "a:b". Trimming comes
        // before decoding, which keeps an escaped space that belongs to the value.
        const QString user = percentDecodeOrRaw(trimmedView(QStringView(userInfo).left(colon)));
        const QString pass = percentDecodeOrRaw(trimmedView(QStringView(userInfo).mid(colon + 1)));
        if (!user.isEmpty() && !pass.isEmpty()) return found(user, pass);
    }

    const QStringList segments = uriPathSegments(uri->normalizedPath());
    const qsizetype n = segments.size();
    if (n < 3) return std::nullopt;
    int playlistType = -1;
    for (qsizetype i = 0; i + 2 < n; ++i) {
        const QString& s = segments[i];
        const QString user = trimmedView(segments[i + 1]).toString();
        const QString pass = trimmedView(segments[i + 2]).toString();
        if (isKindSegment(s)) {
            if (i + 2 == n - 1 && !isPlaylistType(segments[n - 1])) continue;
            if (!user.isEmpty() && !pass.isEmpty()) return found(user, pass);
        } else if (isPlaylistSegment(s)) {
            // An empty last segment also counts as a playlist here, so "playlist/bob/pw/" gives an
            // account, although xtreamListCredentials finds none in it.
            if (playlistType < 0)
                playlistType =
                    (segments[n - 1].isEmpty() || isPlaylistType(segments[n - 1]) || typeParameterIsPlaylist(query))
                        ? 1
                        : 0;
            if (playlistType == 1 && !user.isEmpty() && !pass.isEmpty()) return found(user, pass);
        }
    }
    return std::nullopt;
}

namespace {

// Keys a portal's links carry their credentials under, besides the names the stored addresses hide.
bool isLogSecretQueryKey(QStringView key) {
    if (isSensitiveQueryKey(key)) return true;
    const QString name = normalizeKeyForLookup(key);
    // The suffix test catches names beyond the fixed list: "play_token" is normalised to
    // "playtoken" and matches.
    return name.endsWith(QLatin1StringView("token")) || name == u"mac" || name == u"stbmac" || name == u"sn" ||
           name == u"serial" || name == u"deviceid" || name == u"deviceid2";
}

bool isMarkedOrEmpty(QStringView segment) {
    return segment.isEmpty() || segment == kMarker;
}

// The account segments that only a log hides: a stored address keeps them, since its id and its
// restore depend on them. Works on the text as written, so the rest of it stays as it was.
QString maskLogOnlyShapes(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1StringView("://"));
    if (scheme <= 0) return url;
    const auto endOf = [&](qsizetype from, QStringView stops) {
        while (from < url.size() && !stops.contains(url[from])) ++from;
        return from;
    };
    const qsizetype pathStart = endOf(scheme + 3, u"/?#");
    const qsizetype pathEnd = endOf(pathStart, u"?#");
    const qsizetype queryEnd = pathEnd < url.size() && url[pathEnd] == u'?' ? endOf(pathEnd, u"#") : pathEnd;

    // The path starts with a slash, so the first segment is empty: "/bob/pw/5.ts" splits into
    // four, which is the minimum for the short form below.
    QStringList segments = url.mid(pathStart, pathEnd - pathStart).split(u'/');
    const qsizetype n = segments.size();
    bool masked = false;
    for (qsizetype i = 0; i < n; ++i) masked = masked || segments[i] == kMarker;
    // Catch-up: timeshift/<user>/<password>/...
    for (qsizetype i = 0; i + 2 < n; ++i) {
        // Decoding serves the comparison only; the segment itself stays as written.
        if (!equalsAsciiLower(percentDecodeOrRaw(segments[i]), QLatin1StringView("timeshift"))) continue;
        if (isMarkedOrEmpty(segments[i + 1]) && isMarkedOrEmpty(segments[i + 2])) continue;
        segments[i + 1] = segments[i + 2] = kMarker;
        masked = true;
    }
    // A panel's short form: <user>/<password>/<stream id> at the end of the path.
    if (!masked && n >= 4 && isStreamId(percentDecodeOrRaw(segments[n - 1])) && !segments[n - 2].isEmpty() &&
        !segments[n - 3].isEmpty()) {
        segments[n - 2] = segments[n - 3] = kMarker;
    }

    QString query;
    if (queryEnd > pathEnd) {
        bool first = true;
        forEachPiece(QStringView(url).mid(pathEnd + 1, queryEnd - pathEnd - 1), u'&', [&](QStringView piece) {
            if (!first) query.append(u'&');
            first = false;
            const qsizetype eq = piece.indexOf(u'=');
            // A value that is already a marker takes the other branch and is copied unchanged.
            if (eq > 0 && piece.mid(eq + 1) != kMarker && isLogSecretQueryKey(piece.left(eq))) {
                query.append(piece.left(eq + 1));
                query.append(kMarker);
            } else {
                query.append(piece);
            }
        });
        query.prepend(u'?');
    }
    return url.left(pathStart) + segments.join(u'/') + query + url.mid(queryEnd);
}

}  // namespace

QString maskUrlForLog(const QString& url) {
    // The ordinary mask must run first, because maskLogOnlyShapes looks for its markers to tell
    // which paths are already done. The last step then works on the whole resulting text.
    return maskMacLikeValues(maskLogOnlyShapes(maskSensitiveUrl(url)));
}

// Lists the secrets in decoded form, without empty values, markers or duplicates, in the order in
// which they are found. An address that maskUrl would leave alone as not maskable gives an empty
// list.
QStringList secretsInUrl(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!maskable(uri)) return {};
    QStringList out;
    const auto add = [&](const QString& secret) {
        if (!secret.isEmpty() && secret != kMarker && !out.contains(secret)) out.append(secret);
    };
    // Splits at each colon, so "bob:a:b" adds bob, a and b; the account lookup below can then add
    // the full password "a:b".
    forEachPiece(uri->normalizedUserInfo(), u':', [&](QStringView part) { add(percentDecodeOrRaw(part)); });
    forEachPiece(uri->normalizedQuery(), u'&', [&](QStringView piece) {
        const qsizetype eq = piece.indexOf(u'=');
        if (eq > 0 && isLogSecretQueryKey(piece.left(eq))) add(percentDecodeOrRaw(piece.mid(eq + 1), true));
    });
    // Adds what the two scans above cannot see, such as credentials in the path.
    if (const auto account = extractM3uCredentials(url)) {
        add(account->username);
        add(account->password);
    }
    return out;
}

}  // namespace oxlen
