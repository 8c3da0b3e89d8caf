/*
 * Takes URLs apart to recover an Xtream account, a credential-free stream reference or a stream
 * id, and uses these to match playlist items with catalog items. Each reader works on normalized
 * URL parts and returns nothing when the URL does not have the expected shape.
 * buildStreamIdMapping ties them together: it finds the account in the playlist URL, compares its
 * origin with the server's, and then joins the two item lists by kind and stream id. No state is
 * kept between calls.
 */
#include "core/services/xtream/xtream_stream_urls.h"

#include "core/services/catalog/url_secrets.h"
#include "core/util/numbers.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

namespace oxlen {

namespace {

// The comparison is exact, so it expects the scheme of normalized parts.
bool isHttpScheme(QStringView scheme) {
    return scheme == u"http" || scheme == u"https";
}

bool isKindWord(QStringView segment) {
    return equalsAsciiLower(segment, QLatin1StringView("live")) ||
           equalsAsciiLower(segment, QLatin1StringView("movie")) ||
           equalsAsciiLower(segment, QLatin1StringView("series"));
}

// Leaves out user info, path and query. buildStreamIdMapping compares the results as text, which
// works because both sides come from normalized parts.
QString origin(const UriParts& parts) {
    QString out = parts.scheme + QStringLiteral("://") + parts.host;
    if (parts.port) out += u':' + QString::number(*parts.port);
    return out;
}

// The last segment before its first "." (a leading "." cuts nothing) when it reads as an integer.
std::optional<QString> numericLastSegment(const QStringList& segments) {
    // Needs a non-empty list. "00123.ts" gives "00123" and "12.34.ts" gives "12", while ".ts"
    // stays whole and is rejected as no integer.
    QString last = segments.last();
    const qsizetype dot = last.indexOf(u'.');
    if (dot > 0) last.truncate(dot);
    // The parse is only a test; the text itself is returned, so leading zeros survive.
    if (!parseIntText(last)) return std::nullopt;
    return last;
}

}  // namespace

// The user name and password come from extractM3uCredentials; the rest of the function works out
// the server address, starting from the bare origin and adding folders where the URL has them.
std::optional<M3uXtreamAccount> m3uCredentials(const QString& url) {
    const auto found = extractM3uCredentials(url);
    if (!found) return std::nullopt;
    const auto uri = UriReference::parse(url);
    if (!uri) return std::nullopt;
    const UriParts parts = uri->normalized();
    if (!isHttpScheme(parts.scheme) || parts.host.isEmpty()) return std::nullopt;

    QString server = origin(parts);
    bool hasUser = false;
    bool hasPassword = false;
    if (parts.query) {
        for (QStringView piece : QStringView(*parts.query).split(u'&')) {
            // A piece without "=" counts as a name as a whole. Only the names are looked at here,
            // to tell the two URL styles apart.
            const QStringView name = piece.left(piece.indexOf(u'='));
            hasUser = hasUser || equalsAsciiLower(name, QLatin1StringView("username"));
            hasPassword = hasPassword || equalsAsciiLower(name, QLatin1StringView("password"));
        }
    }
    if (hasUser && hasPassword) {
        // get.php style: the server is the folder of the script.
        const qsizetype slash = parts.path.lastIndexOf(u'/');
        // "/panel/get.php" adds "/panel". With "/get.php" the slash is at 0 and the bare origin
        // stays.
        if (slash > 0) server += QStringView(parts.path).left(slash);
    } else {
        const QStringList segments = parts.pathSegments();
        if (segments.size() >= 4) {
            for (qsizetype i = 0; i + 2 < segments.size(); ++i) {
                // The first kind word or "playlist" with at least two segments behind it decides.
                // For /tv/live/u/p/5.ts that is i = 1 and the server keeps "/tv"; for
                // /live/u/p/5.ts it is i = 0 and the origin stays.
                if (!isKindWord(segments[i]) && !equalsAsciiLower(segments[i], QLatin1StringView("playlist"))) continue;
                if (i > 0) {
                    // The folders in front of the kind word; no user info, query or fragment, so
                    // the server address holds no secret.
                    UriParts base;
                    base.scheme = parts.scheme;
                    base.hasAuthority = true;
                    base.host = parts.host;
                    base.port = parts.port;
                    base.setPathSegments(segments.mid(0, i));
                    server = base.toString();
                }
                break;
            }
        }
    }
    return M3uXtreamAccount{found->password, server, found->username};
}

std::optional<QString> legacyXtreamUrl(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri) return std::nullopt;
    const UriParts parts = uri->normalized();
    if (!isHttpScheme(parts.scheme)) return std::nullopt;
    const QStringList segments = parts.pathSegments();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (!isKindWord(segments[i])) continue;
        // Only the first kind word is tried. With four segments and the word at index 1, 4 - 1 - 1
        // = 2 segments follow, which is too few, and no later word is looked for.
        if (segments.size() - i - 1 < 3) return std::nullopt;
        // Skips the kind, user and password: live/u/p/42.ts becomes live/42.ts behind the
        // application's own scheme.
        return QStringLiteral("oxlen-xtream://") + segments[i].toLower() + u'/' + segments.mid(i + 3).join(u'/');
    }
    return std::nullopt;
}

std::optional<QString> extractXtreamStreamId(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri) return std::nullopt;
    const UriParts parts = uri->normalized();
    const QStringList segments = parts.pathSegments();
    if (segments.isEmpty()) return std::nullopt;
    // In such a reference the kind stands in the host place, so the path holds no kind word to
    // look for and its last segment is read directly.
    if (parts.scheme == u"oxlen-xtream") {
        if (auto id = numericLastSegment(segments)) return id;
    }
    // The kind word needs three segments behind it, so a shorter path yields no id even if it ends
    // in a number. The scheme is not checked here.
    for (qsizetype i = 0; i + 3 < segments.size(); ++i)
        if (isKindWord(segments[i])) return numericLastSegment(segments);
    return std::nullopt;
}

namespace {

std::optional<QString> httpOrigin(const QString& url) {
    const auto uri = UriReference::parse(url);
    if (!uri) return std::nullopt;
    const UriParts parts = uri->normalized();
    if (!isHttpScheme(parts.scheme) || parts.host.isEmpty()) return std::nullopt;
    return origin(parts);
}

}  // namespace

QHash<QString, QString> buildStreamIdMapping(const QString& playlistUrl, const MediaList& items,
                                             const MediaList& xtreamItems, const QString& server) {
    QHash<QString, QString> mapping;
    const auto account = m3uCredentials(playlistUrl);
    if (!account) return mapping;
    const auto accountOrigin = httpOrigin(account->server);
    const auto serverOrigin = httpOrigin(server);
    // Paths are ignored, so two folders on one host match; a different scheme, host or port gives
    // an empty mapping.
    if (!accountOrigin || !serverOrigin || *accountOrigin != *serverOrigin) return mapping;

    // (kind, stream id) to the Xtream id; an empty id marks a pair met twice.
    QHash<std::pair<int, QString>, QString> index;
    for (const MediaItemPtr& item : xtreamItems) {
        const auto streamId = extractXtreamStreamId(item->url());
        if (!streamId) continue;
        const std::pair<int, QString> key{static_cast<int>(item->kind()), *streamId};
        auto it = index.find(key);
        // The second item with the same key clears the stored id and the key stays in the index,
        // so a third one cannot bring it back. An ambiguous stream is thus left unmapped instead
        // of tied to the wrong item.
        if (it == index.end())
            index.insert(key, item->id());
        else
            it->clear();
    }
    for (const MediaItemPtr& item : items) {
        const auto streamId = extractXtreamStreamId(item->url());
        if (!streamId) continue;
        const auto it = index.constFind({static_cast<int>(item->kind()), *streamId});
        // Duplicates on the playlist side are allowed: several items with the same kind and stream
        // id all map to the one Xtream id.
        if (it != index.constEnd() && !it->isEmpty()) mapping.insert(item->id(), *it);
    }
    return mapping;
}

}  // namespace oxlen
