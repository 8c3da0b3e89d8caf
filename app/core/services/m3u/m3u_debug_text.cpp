/*
 * Builds a diagnostic text for a playlist load and masks credentials in it. Addresses are parsed
 * and masked by structure: path segments, user info and query values. Free text goes through
 * pattern matching first, then through a literal search for the secrets taken from the load's own
 * address. The masking and the collecting of secrets share the same helpers for path and query, so
 * a change in what counts as a credential there affects both.
 */
#include "core/services/m3u/m3u_debug_text.h"

#include "core/services/catalog/url_secrets.h"
#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <functional>

namespace oxlen {

namespace {

using Pieces = QVarLengthArray<QStringView, 16>;

// ECMAScript \s, spelled out: PCRE2's \s is ASCII only.
#define OXLEN_REGEX_SPACE \
    "\\t\\n\\x{0B}\\f\\r \\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

// Empty segments vanish: "/a//b/" gives "a" and "b". The pieces are views into `path`, which must
// outlive them.
Pieces nonEmptyPieces(QStringView path) {
    Pieces pieces;
    qsizetype start = 0;
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0) end = path.size();
        if (end > start) pieces.append(path.mid(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool isPlaylistType(QStringView s) {
    return equalsAsciiLower(s, QLatin1StringView("m3u")) || equalsAsciiLower(s, QLatin1StringView("m3u_plus"));
}

// The first index whose next two segments are the user name and password of an Xtream-style
// path, or -1.
qsizetype secretSegmentIndex(const Pieces& segments, QStringView query) {
    const qsizetype n = segments.size();
    // A match needs the marker, two credentials and at least one more segment. The loop bound n -
    // 3 keeps index + 1 and index + 2 in range for the callers.
    if (n < 4) return -1;
    for (qsizetype i = 0; i <= n - 3; ++i) {
        const QStringView s = segments[i];
        if (equalsAsciiLower(s, QLatin1StringView("live")) || equalsAsciiLower(s, QLatin1StringView("movie")) ||
            equalsAsciiLower(s, QLatin1StringView("series")))
            return i;
        // "playlist" is a common word, so it counts only when the last segment or the `type`
        // parameter names a playlist type, as in "/playlist/u/p/m3u_plus".
        if (equalsAsciiLower(s, QLatin1StringView("playlist"))) {
            const auto type = uriQueryParameter(query, QStringLiteral("type"));
            if (isPlaylistType(segments[n - 1]) || (type && isPlaylistType(*type))) return i;
        }
    }
    return -1;
}

// Empty pieces are passed on as well, and an empty query gives one empty piece; this lets
// maskedQuery join the pieces back without losing a separator.
template <class F>
void forEachQueryPiece(QStringView query, F&& f) {
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype end = query.indexOf(u'&', start);
        if (end < 0) end = query.size();
        f(query.mid(start, end - start));
        start = end + 1;
    }
}

QString maskedQuery(QStringView query) {
    QStringList pieces;
    forEachQueryPiece(query, [&](QStringView piece) {
        // Splits at the first '=', so a value that itself contains '=' is masked whole.
        const qsizetype eq = piece.indexOf(u'=');
        if (eq >= 0 && isSensitiveQueryKey(piece.left(eq)))
            pieces.append(piece.left(eq).toString() + QStringLiteral("=***"));
        else
            pieces.append(piece.toString());
    });
    return pieces.join(u'&');
}

// The replacement is inserted literally, with no back-references expanded, and is not searched
// again.
QString replaceMatches(const QString& text, const QRegularExpression& pattern,
                       const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(QStringView(text).mid(last, m.capturedStart() - last));
        out.append(replacement(m));
        last = m.capturedEnd();
    }
    out.append(QStringView(text).mid(last));
    return out;
}

}  // namespace

QString m3uMaskUrl(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri) return QStringLiteral("***");
    UriParts parts = uri->normalized();
    const Pieces segments = nonEmptyPieces(parts.path);
    const qsizetype index = secretSegmentIndex(segments, parts.query.value_or(QString()));
    if (index >= 0) {
        QString path = (parts.hasAuthority || parts.path.startsWith(u'/')) ? QStringLiteral("/") : QString();
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (i > 0) path.append(u'/');
            path.append(i == index + 1 || i == index + 2 ? QStringView(u"***") : segments[i]);
        }
        parts.path = path;
    }
    // User info with a colon keeps its two-part shape; without one it is emptied.
    parts.userInfo = parts.userInfo.contains(u':') ? QStringLiteral("***:***") : QString();
    if (parts.query) parts.query = maskedQuery(*parts.query);
    parts.fragment.reset();
    return parts.toString();
}

QStringList m3uSecretsOf(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri) return {};
    const UriParts parts = uri->normalized();
    enum class Decoding { percent, form };
    QStringList found;
    const auto add = [&](QStringView secret, Decoding decoding) {
        // No empty string may enter the list: m3uSanitize replaces each entry, and replacing an
        // empty string would insert the mask throughout the text.
        if (secret.isEmpty()) return;
        // A reply or error may quote a secret in another encoding than the address did, so the
        // written, decoded and both re-encoded forms are collected, without duplicates.
        const QString decoded = percentDecodeOrRaw(secret, decoding == Decoding::form);
        for (const QString& form :
             {secret.toString(), decoded, encodeUriComponent(decoded), encodeQueryComponent(decoded)})
            if (!form.isEmpty() && !found.contains(form)) found.append(form);
    };
    // Both the normalised and the original address are read, since normalising can change how a
    // secret is written. The path and query loops below do the same.
    for (QStringView userInfo : {QStringView(parts.userInfo), uri->userInfo()})
        for (QStringView piece : userInfo.split(u':')) add(piece, Decoding::percent);
    for (const QString& path : {parts.path, uri->path().toString()}) {
        const Pieces segments = nonEmptyPieces(path);
        const qsizetype index = secretSegmentIndex(segments, parts.query.value_or(QString()));
        if (index < 0) continue;
        add(segments[index + 1], Decoding::percent);
        add(segments[index + 2], Decoding::percent);
    }
    for (const QString& query : {parts.query.value_or(QString()), uri->query().toString()}) {
        forEachQueryPiece(query, [&](QStringView piece) {
            const qsizetype eq = piece.indexOf(u'=');
            if (eq >= 0 && isSensitiveQueryKey(piece.left(eq))) add(piece.mid(eq + 1), Decoding::form);
        });
    }
    // Longer forms must be replaced first: with secrets "abc" and "abcdef", replacing "abc" first
    // would turn "abcdef" into "***def" and leave its end readable.
    std::stable_sort(found.begin(), found.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return found;
}

QString m3uSanitize(const QString& text, const QString& url) {
    static const QRegularExpression urls(QStringLiteral("https?://[^" OXLEN_REGEX_SPACE "\"'<>]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Captures the name, the separator with any quotes, and the value. Only the value is replaced,
    // so `"password": "abc"` becomes `"password": "***"`.
    static const QRegularExpression inlineSecret(
        QStringLiteral("([A-Za-z0-9_-]*(?:user|login|pass|pwd|token|secret|auth|key|credential|signature|session)"
                       "[A-Za-z0-9_-]*)([\"']?[" OXLEN_REGEX_SPACE "]*[=:][" OXLEN_REGEX_SPACE "]*[\"']?)"
                       "([^" OXLEN_REGEX_SPACE "&\"',;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out =
        replaceMatches(text, urls, [](const QRegularExpressionMatch& m) { return m3uMaskUrl(m.captured(0)); });
    out = replaceMatches(out, inlineSecret, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2) + QStringLiteral("***");
    });
    // Last step, for secrets of the load's address that appear in the text without a URL or a
    // telling name around them.
    for (const QString& secret : m3uSecretsOf(url)) out.replace(secret, QStringLiteral("***"));
    return out;
}

QString m3uSanitizeHeader(const QString& name, const QString& value, const QString& url) {
    QString text = value;
    if (name.compare(QLatin1String("location"), Qt::CaseInsensitive) == 0) {
        const QString address = trimmedText(value);
        if (!UriReference::parse(address)) return QStringLiteral("***");
        text = m3uMaskUrl(address);
    }
    return m3uSanitize(text, url);
}

QString m3uDebugText(QStringView stage, const QString& url, std::optional<int> status,
                     const std::optional<net::HttpHeaders>& headers, const std::optional<M3uDebugError>& error) {
    QStringList lines;
    lines << QStringLiteral("stage=") + stage.toString();
    lines << QStringLiteral("url=") + m3uMaskUrl(url);
    lines << QStringLiteral("status=") + (status ? QString::number(*status) : QStringLiteral("-"));
    // "headers=-" means there were no headers to report; an empty "headers=" means there were
    // some, but none on the list below.
    if (!headers) {
        lines << QStringLiteral("headers=-");
    } else {
        QStringList shown;
        for (const auto& [rawName, rawValue] : *headers) {
            const QString name = QString::fromUtf8(rawName);
            // Lower case serves the comparison only; the name is shown as received.
            const QString lower = name.toLower();
            if (lower != QLatin1String("content-type") && lower != QLatin1String("content-length") &&
                lower != QLatin1String("location") && lower != QLatin1String("server"))
                continue;
            shown << name + QStringLiteral(": ") + m3uSanitizeHeader(name, QString::fromUtf8(rawValue), url);
        }
        lines << QStringLiteral("headers=") + shown.join(QStringLiteral(" | "));
    }
    if (error)
        lines << QStringLiteral("error=") + error->typeName + QStringLiteral(": ") + m3uSanitize(error->text, url);
    return lines.join(u'\n');
}

}  // namespace oxlen
