#include "core/services/stalker/stalker_url.h"

#include "core/util/json.h"
#include "core/util/percent_encoding.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"
#include "core/util/utf8.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace oxlen {

namespace {

const QString kScheme = QStringLiteral("oxlen-stalker");
const QString kPrefix = QStringLiteral("oxlen-stalker://");

// ECMAScript's white space; "$" is written "\z" throughout, since PCRE's "$" also matches
// before a final line feed.
#define OXLEN_ES_SPACE \
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"
#define OXLEN_CREDENTIAL_KEYS                                                                                   \
    "(?:mac|stb_mac|token|play_token|access_token|username|user|password|passwd|pass|pwd|login|sn|serial|auth|" \
    "signature|device_id|device_id2)"

constexpr std::array<const char*, 18> kCredentialKeys = {
    "mac",  "stb_mac", "token", "play_token", "access_token", "username", "user",      "password",  "passwd",
    "pass", "pwd",     "login", "sn",         "serial",       "auth",     "signature", "device_id", "device_id2"};

bool isCredentialKey(const QString& lowerCaseKey) {
    for (const char* key : kCredentialKeys)
        if (lowerCaseKey == QLatin1String(key)) return true;
    return false;
}

const QRegularExpression& macPattern() {
    static const QRegularExpression re(
        QStringLiteral("(?<![0-9A-Fa-f])[0-9A-Fa-f]{2}(?:(?::|-|%3[Aa])[0-9A-Fa-f]{2}){5}(?![0-9A-Fa-f])"));
    return re;
}
const QRegularExpression& credentialParameter() {
    static const QRegularExpression re(QStringLiteral("(?:^|[?&;]|" OXLEN_ES_SPACE ")" OXLEN_CREDENTIAL_KEYS "="),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& credentialJsonKey() {
    static const QRegularExpression re(
        QStringLiteral("\\\\?[\"']" OXLEN_CREDENTIAL_KEYS "\\\\?[\"']" OXLEN_ES_SPACE "*:"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& solutionWord() {
    static const QRegularExpression re(QStringLiteral("^(?:ffmpeg|ffrt|ffrt2|ffrt3|auto)" OXLEN_ES_SPACE "+"));
    return re;
}
const QRegularExpression& safeLocation() {
    static const QRegularExpression re(
        QStringLiteral(
            "^(?:/(?:[A-Za-z0-9._\\-]+(?:/[A-Za-z0-9._\\-]+)*/?)?|(?:https?://)?(?:localhost|127\\.0\\.0\\.1)"
            "(?::\\d{1,5})?(?:/(?:[A-Za-z0-9._\\-]+(?:/[A-Za-z0-9._\\-]+)*/?)?)?)\\z"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& base64Candidate() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9+/_-]{16,}={0,2}\\z"));
    return re;
}
const QRegularExpression& controlCharacter() {
    static const QRegularExpression re(QStringLiteral("[\\x{00}-\\x{08}\\x{0B}\\x{0C}\\x{0E}-\\x{1F}]"));
    return re;
}
const QRegularExpression& jsonStringLiteral() {
    static const QRegularExpression re(QStringLiteral("\"([^\"]*)\""));
    return re;
}
const QRegularExpression& cmdJsonText() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._\\- ]*\\z"));
    return re;
}
const QRegularExpression& cmdJsonHostLike() {
    static const QRegularExpression re(QStringLiteral("[A-Za-z0-9-]\\.[A-Za-z]|\\d\\.\\d+\\.\\d"));
    return re;
}
const QRegularExpression& cmdJsonKey() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_\\-]+\\z"));
    return re;
}

#undef OXLEN_ES_SPACE
#undef OXLEN_CREDENTIAL_KEYS

void appendQuery(QString& out, const char* key, const QString& value) {
    out += out.contains(u'?') ? u'&' : u'?';
    out += QLatin1String(key);
    out += u'=';
    out += encodeQueryComponent(value);
}

// The command of a reference: trimmed, and only when safe.
std::optional<QString> safeCmd(const std::optional<QString>& cmd) {
    if (!cmd || !isSafeStalkerCmd(*cmd)) return std::nullopt;
    return trimmedText(*cmd);
}

// Decoded query parts, in order; parts that do not decode are left out.
QList<QPair<QString, QString>> decodedQuery(QStringView query) {
    QList<QPair<QString, QString>> out;
    for (const QStringView part : query.split(u'&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf(u'=');
        const auto key = percentDecode(eq < 0 ? part : part.left(eq), true);
        const auto value = eq < 0 ? std::optional<QString>(QString()) : percentDecode(part.mid(eq + 1), true);
        if (!key || !value) continue;
        out.append({*key, *value});
    }
    return out;
}

std::optional<QString> queryValue(const QList<QPair<QString, QString>>& query, QLatin1StringView key) {
    std::optional<QString> found;
    for (const auto& [k, v] : query)
        if (k == key) found = v;
    return found;
}

std::optional<int> parseSegmentInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

bool passesLiteralTests(const QString& contents) {
    return cmdJsonText().match(contents).hasMatch() && !cmdJsonHostLike().match(contents).hasMatch() &&
           !macPattern().match(contents).hasMatch();
}

// The decoded text of a base64 command, or nothing.
std::optional<QString> tryBase64(const QString& text) {
    if (!base64Candidate().match(text).hasMatch()) return std::nullopt;
    QByteArray bytes = text.toLatin1();
    bytes.replace('-', '+').replace('_', '/');
    while (bytes.size() % 4 != 0) bytes.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const auto strict = decodeUtf8Strict(*decoded);
    if (!strict) return std::nullopt;
    if (controlCharacter().match(*strict).hasMatch()) return std::nullopt;
    return strict;
}

bool isSafeCmdJson(const QString& trimmed) {
    QString text = trimmed;
    if (!text.startsWith(u'{')) {
        const auto decoded = tryBase64(text);
        if (!decoded) return false;
        text = *decoded;
    }
    if (stalkerHasCredentialMarkers(text) || text.contains(u'\\')) return false;
    auto literals = jsonStringLiteral().globalMatch(text);
    while (literals.hasNext()) {
        if (!passesLiteralTests(literals.next().captured(1))) return false;
    }
    simdjson::dom::parser parser;
    const QByteArray utf8 = text.toUtf8();
    json::Element root;
    if (json::parse(parser, utf8).get(root) != simdjson::SUCCESS) return false;
    json::Object object;
    if (root.get(object) != simdjson::SUCCESS) return false;
    for (auto [key, value] : object) {
        const QString name = json::toQString(key);
        if (!cmdJsonKey().match(name).hasMatch() || isCredentialKey(name.toLower())) return false;
        switch (value.type()) {
            case simdjson::dom::element_type::NULL_VALUE:
            case simdjson::dom::element_type::INT64:
            case simdjson::dom::element_type::UINT64:
            case simdjson::dom::element_type::DOUBLE:
            case simdjson::dom::element_type::BOOL: break;
            case simdjson::dom::element_type::STRING:
                if (!passesLiteralTests(json::toQString(std::string_view(value)))) return false;
                break;
            default: return false;
        }
    }
    return true;
}

QString hostText(const QUrl& url) {
    const QString host = url.host(QUrl::FullyEncoded);
    return host.contains(u':') ? u'[' + host + u']' : host;
}

int defaultPortOf(const QString& scheme) {
    if (scheme == QLatin1String("https")) return 443;
    if (scheme == QLatin1String("http")) return 80;
    return -1;
}

}  // namespace

QString stalkerEpisodeStyleName(StalkerEpisodeStyle style) {
    switch (style) {
        case StalkerEpisodeStyle::module: return QStringLiteral("module");
        case StalkerEpisodeStyle::tree: return QStringLiteral("tree");
        case StalkerEpisodeStyle::embedded: return QStringLiteral("embedded");
    }
    return {};
}

std::optional<StalkerEpisodeStyle> stalkerEpisodeStyleFromName(QStringView name) {
    for (auto style : {StalkerEpisodeStyle::module, StalkerEpisodeStyle::tree, StalkerEpisodeStyle::embedded})
        if (name == stalkerEpisodeStyleName(style)) return style;
    return std::nullopt;
}

QString StalkerRef::vodId() const {
    return movieId.startsWith(QLatin1String("vod-")) ? movieId.mid(4) : movieId;
}

QString StalkerUrl::live(const QString& channelId, const std::optional<QString>& cmd) {
    QString out = kPrefix + QLatin1String("live/") + encodePathSegment(channelId);
    if (const auto safe = safeCmd(cmd)) appendQuery(out, "cmd", *safe);
    return out;
}

QString StalkerUrl::movie(const QString& movieId, const std::optional<QString>& cmd, bool hasFiles) {
    QString out = kPrefix + QLatin1String("movie/") + encodePathSegment(movieId);
    if (const auto safe = safeCmd(cmd)) appendQuery(out, "cmd", *safe);
    if (hasFiles) appendQuery(out, "files", QStringLiteral("1"));
    return out;
}

QString StalkerUrl::episode(const QString& seriesId, int season, int episode, StalkerEpisodeStyle style,
                            const std::optional<QString>& cmd, const QString& seasonId, const QString& episodeId) {
    QString out = kPrefix + QLatin1String("episode/") + encodePathSegment(seriesId) + u'/' + QString::number(season) +
                  u'/' + QString::number(episode);
    appendQuery(out, "style", stalkerEpisodeStyleName(style));
    if (const auto safe = safeCmd(cmd)) appendQuery(out, "cmd", *safe);
    if (!seasonId.isEmpty()) appendQuery(out, "season_id", seasonId);
    if (!episodeId.isEmpty()) appendQuery(out, "episode_id", episodeId);
    return out;
}

std::optional<StalkerRef> StalkerUrl::parse(const QString& text) {
    const QString trimmed = trimmedText(text);
    const auto uri = UriReference::parse(trimmed);
    if (!uri || !uri->schemeIs(QLatin1StringView("oxlen-stalker")) || !uri->hasAuthority()) return std::nullopt;
    const UriParts parts = uri->normalized();
    QStringList segments = parts.pathSegments();
    segments.removeAll(QString());
    const auto query = parts.query ? decodedQuery(*parts.query) : QList<QPair<QString, QString>>();

    StalkerRef ref;
    if (const auto cmd = queryValue(query, QLatin1StringView("cmd")); cmd && isSafeStalkerCmd(*cmd)) ref.cmd = *cmd;
    const QString host = parts.host;
    if (host == QLatin1String("live") || host == QLatin1String("movie")) {
        if (segments.size() != 1) return std::nullopt;
        ref.kind = host;
        ref.movieId = segments[0];
        ref.files = queryValue(query, QLatin1StringView("files")) == QStringLiteral("1");
        return ref;
    }
    if (host == QLatin1String("episode")) {
        if (segments.size() != 3) return std::nullopt;
        const auto season = parseSegmentInt(segments[1]);
        const auto episode = parseSegmentInt(segments[2]);
        const auto styleName = queryValue(query, QLatin1StringView("style"));
        const auto style = styleName ? stalkerEpisodeStyleFromName(*styleName) : std::nullopt;
        if (!season || !episode || !style) return std::nullopt;
        ref.kind = host;
        ref.movieId = segments[0];
        ref.season = *season;
        ref.episode = *episode;
        ref.style = style;
        ref.seasonId = queryValue(query, QLatin1StringView("season_id")).value_or(QString());
        ref.episodeId = queryValue(query, QLatin1StringView("episode_id")).value_or(QString());
        return ref;
    }
    return std::nullopt;
}

bool StalkerUrl::isStalkerUrl(QStringView text) {
    return text.startsWith(kPrefix, Qt::CaseInsensitive);
}

QString stalkerLiveId(const QString& channelId) {
    return QStringLiteral("stb-live-") + channelId;
}
QString stalkerMovieId(const QString& movieId) {
    return QStringLiteral("stb-movie-") + movieId;
}
QString stalkerSeriesId(const QString& seriesId) {
    return QStringLiteral("stb-series-") + seriesId;
}
QString stalkerVodSeriesId(const QString& vodId) {
    return QStringLiteral("stb-series-vod-") + vodId;
}
QString stalkerEpisodeId(const QString& seriesId, int season, int episode) {
    return QStringLiteral("stb-episode-%1:%2:%3").arg(seriesId).arg(season).arg(episode);
}
QString stalkerVodEpisodeId(const QString& vodId, int season, int episode) {
    return QStringLiteral("stb-episode-vod-%1:%2:%3").arg(vodId).arg(season).arg(episode);
}
QString stalkerEmbeddedEpisodeId(const QString& vodId, int episode) {
    return stalkerVodEpisodeId(vodId, 1, episode);
}

bool isStalkerVodId(QStringView id) {
    return id.startsWith(QLatin1String("stb-movie-")) || id.startsWith(QLatin1String("stb-series-")) ||
           id.startsWith(QLatin1String("stb-episode-"));
}

bool stalkerHasCredentialMarkers(QStringView text) {
    return macPattern().match(text).hasMatch() || credentialParameter().match(text).hasMatch() ||
           credentialJsonKey().match(text).hasMatch();
}

bool isSafeStalkerCmd(const QString& command) {
    const QString trimmed = trimmedText(command);
    if (trimmed.isEmpty() || trimmed.size() > 512) return false;
    if (stalkerHasCredentialMarkers(trimmed)) return false;
    QString rest = trimmed;
    const auto word = solutionWord().match(rest);
    if (word.hasMatch()) rest = rest.mid(word.capturedLength());
    if (safeLocation().match(rest).hasMatch()) return true;
    return isSafeCmdJson(trimmed);
}

QString stalkerOrigin(const QUrl& endpoint) {
    const QString scheme = endpoint.scheme().toLower();
    QString out = scheme + QLatin1String("://") + hostText(endpoint);
    const int port = endpoint.port();
    if (port >= 0 && port != defaultPortOf(scheme)) out += u':' + QString::number(port);
    return out;
}

QString stalkerPortalDirectory(const QUrl& endpoint) {
    const QString path = endpoint.path(QUrl::FullyEncoded);
    const qsizetype slash = path.lastIndexOf(u'/');
    QString directory = slash < 0 ? QStringLiteral("/") : path.left(slash + 1);
    if (directory.endsWith(QLatin1String("/server/"), Qt::CaseInsensitive)) directory.chop(7);
    return stalkerOrigin(endpoint) + directory;
}

QString resolveStalkerImage(const std::optional<QString>& value, const QUrl& endpoint) {
    if (!value) return {};
    const QString text = trimmedText(*value);
    if (text.isEmpty() || text == QLatin1String("0") || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return {};
    QString address;
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        address = text;
    } else if (text.startsWith(QLatin1String("//"))) {
        address = endpoint.scheme().toLower() + u':' + text;
    } else if (text.contains(QLatin1String("://")) || text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        return {};
    } else if (text.startsWith(u'/')) {
        address = stalkerOrigin(endpoint) + text;
    } else {
        address = stalkerPortalDirectory(endpoint) + QLatin1String("misc/logos/320/") + text;
    }

    const auto uri = UriReference::parse(address);
    if (!uri || !uri->hasAuthority() || uri->host().isEmpty() || !uri->userInfo().isEmpty()) return {};
    UriParts parts = uri->normalized();
    if (!parts.userInfo.isEmpty() || parts.host.isEmpty()) return {};
    if (parts.query) {
        QStringList kept;
        for (const QStringView part : QStringView(*parts.query).split(u'&')) {
            if (part.isEmpty()) continue;
            const qsizetype eq = part.indexOf(u'=');
            const QString name = percentDecodeOrRaw(eq < 0 ? part : part.left(eq), true).toLower();
            if (isCredentialKey(name)) continue;
            kept.append(part.toString());
        }
        parts.query = kept.isEmpty() ? std::nullopt : std::optional<QString>(kept.join(u'&'));
    }
    parts.fragment.reset();
    const QString out = parts.toString();
    return stalkerHasCredentialMarkers(out) ? QString() : out;
}

QString stripStalkerSolution(const QString& command) {
    const QString trimmed = trimmedText(command);
    qsizetype space = -1;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        if (isTrimSpace(trimmed[i].unicode())) {
            space = i;
            break;
        }
    }
    if (space <= 0) return trimmed;
    const QStringView word = QStringView(trimmed).left(space);
    if (word.contains(u'/') || word.contains(u':')) return trimmed;
    return trimmedText(trimmed.mid(space + 1));
}

std::optional<QString> absoluteStalkerStream(const QString& command, const QUrl& endpoint) {
    const QString stream = stripStalkerSolution(command);
    if (stream.isEmpty()) return std::nullopt;
    if (stream.startsWith(u'/')) return stalkerOrigin(endpoint) + stream;
    if (stream.startsWith(u'?')) {
        QUrl url = endpoint;
        url.setQuery(stream.mid(1), QUrl::TolerantMode);
        return url.toString(QUrl::FullyEncoded);
    }
    const auto uri = UriReference::parse(stream);
    if (uri && uri->hasScheme()) return stream;
    return std::nullopt;
}

bool isDirectStalkerStream(const QString& text) {
    const auto uri = UriReference::parse(trimmedView(text));
    if (!uri || !(uri->schemeIs(QLatin1StringView("http")) || uri->schemeIs(QLatin1StringView("https")))) return false;
    const QString host = uri->host().toString().toLower();
    return !host.isEmpty() && host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1");
}

}  // namespace oxlen
