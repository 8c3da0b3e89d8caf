/*
 * Finds a playlist's guide address in two separate ways. For the first, the opening line is
 * gathered chunk by chunk as raw bytes, decoded as UTF-8 and searched for guide attributes, whose
 * values must pass the http(s) check. For the second, the playlist's own address is rewritten,
 * with its login taken over from the query. Both give nothing rather than a partial address.
 */
#include "core/services/guide/xmltv_guide_url.h"

#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"
#include "core/util/utf8.h"

#include <QRegularExpression>

namespace oxlen {

namespace {

// The value of the first query parameter whose name, decoded and in lower case, is `name` and
// whose decoded value is not empty.
std::optional<QString> queryValue(QStringView query, QStringView name) {
    for (QStringView piece : query.split(u'&')) {
        const qsizetype eq = piece.indexOf(u'=');
        // A piece without "=" is a name with an empty value. Empty values are passed over, so
        // "username=&username=bob" gives "bob".
        const QStringView rawName = eq < 0 ? piece : piece.left(eq);
        const QStringView rawValue = eq < 0 ? QStringView() : piece.mid(eq + 1);
        if (percentDecodeOrRaw(rawName, true).toLower() != name) continue;
        const QString value = percentDecodeOrRaw(rawValue, true);
        if (!value.isEmpty()) return value;
    }
    return std::nullopt;
}

}  // namespace

// "guide.xml" fails for want of a scheme, and "http:guide.xml" for want of an authority.
bool isHttpUrl(QStringView text) {
    const auto uri = UriReference::parse(text);
    return uri && uri->hasScheme() &&
           (uri->schemeIs(QLatin1StringView("http")) || uri->schemeIs(QLatin1StringView("https"))) &&
           uri->hasAuthority() && !uri->host().isEmpty();
}

std::optional<QUrl> xmltvUrlFromHeader(QByteArrayView firstLine) {
    QString line = decodeUtf8Lenient(firstLine);
    const qsizetype bom = line.indexOf(QChar(0xFEFF));
    if (bom >= 0) line.remove(bom, 1);
    // The trim of the stored data's runtime, which also takes further byte-order marks.
    if (!trimmedView(line).startsWith(u"#EXTM3U")) return std::nullopt;
    // White space as ECMAScript's \s knows it.
    static const QRegularExpression attribute(
        QStringLiteral("(?:url-tvg|x-tvg-url)[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
                       "\\x{202f}\\x{205f}\\x{3000}\\x{feff}]*=[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}"
                       "\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]*[\"']([^\"']*)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches and their comma-separated pieces are tried from left to right, and a relative or
    // empty piece doesn't end the search.
    for (auto it = attribute.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (QStringView piece : match.capturedView(1).split(u',')) {
            const QStringView trimmed = trimmedView(piece);
            if (isHttpUrl(trimmed)) return QUrl(trimmed.toString());
        }
    }
    return std::nullopt;
}

bool XmltvHeaderLine::add(QByteArrayView chunk) {
    // Nothing records that the line has ended, so the caller must stop at the first false: another
    // call would append later text. A carriage return before the line feed stays in the bytes.
    const qsizetype lineFeed = chunk.indexOf('\n');
    if (lineFeed >= 0) {
        bytes_.append(chunk.first(lineFeed));
        return false;
    }
    bytes_.append(chunk);
    return bytes_.size() <= maxBytes_;
}

std::optional<QUrl> xmltvFallbackUrl(QStringView playlistUrl) {
    const auto uri = UriReference::parse(playlistUrl);
    if (!uri) return std::nullopt;
    UriParts parts = uri->normalized();
    QStringList segments = parts.pathSegments();
    // Only the last segment is compared and replaced, so "/panel/GET.php" becomes
    // "/panel/xmltv.php".
    if (segments.isEmpty() || segments.last().toLower() != u"get.php") return std::nullopt;
    const QStringView query = uri->hasQuery() ? uri->query() : QStringView();
    const auto username = queryValue(query, u"username");
    const auto password = queryValue(query, u"password");
    if (!username || !password) return std::nullopt;
    segments.last() = QStringLiteral("xmltv.php");
    parts.setPathSegments(segments);
    // Replaces the whole query, so other parameters are dropped. The values were decoded above and
    // must be encoded again, or a password holding "&" would be split in two.
    parts.query = QStringLiteral("username=") + encodeQueryComponent(*username) + QStringLiteral("&password=") +
                  encodeQueryComponent(*password);
    parts.fragment.reset();
    return QUrl(parts.toString());
}

}  // namespace oxlen
