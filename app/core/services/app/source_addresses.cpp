/*
 * Reads server, playlist and portal addresses as typed and reduces them to forms that can be
 * compared or stored. Text that cannot be read gives an empty result or false instead of an
 * exception, so callers need no error handling. The functions share no state and may be called in
 * any order.
 */
#include "core/services/app/source_addresses.h"

#include "core/services/catalog/url_secrets.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/services/xtream/xtream_transport.h"
#include "core/util/text_scan.h"

#include <QUrl>

namespace oxlen {

namespace {

struct Origin {
    QString scheme;
    QString host;
    int port = -1;
};

// Scheme and host are lowercased, so that letter case makes no difference in a comparison.
std::optional<Origin> originOf(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    // "host:8080/c/" reads as the scheme "host": only a "//" after the colon makes a scheme.
    if (url.scheme().isEmpty() || !trimmed.contains(QStringLiteral("://")))
        url = QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    Origin origin;
    origin.scheme = url.scheme().toLower();
    origin.host = url.host().toLower();
    // An omitted port becomes the scheme's default, so http without a port equals http with port
    // 80. Other schemes without a port get -1.
    origin.port = url.port(origin.scheme == u"https" ? 443 : origin.scheme == u"http" ? 80 : -1);
    return origin;
}

}  // namespace

std::optional<QString> httpTwin(const QString& server) {
    const QString text = trimmedText(server);
    try {
        if (!XtreamTransport::normalizeXtreamEndpoint(text).startsWith(QLatin1String("https://"))) return std::nullopt;
        QString rest = text;
        // Cuts after "://", so a typed port stays: https on port 8443 becomes http on port 8443.
        if (XtreamTransport::hasExplicitScheme(text)) rest = text.mid(text.indexOf(QLatin1String("://")) + 3);
        return XtreamTransport::normalizeXtreamEndpoint(QStringLiteral("http://") + rest);
    } catch (const SourceError&) {
        return std::nullopt;
    }
}

std::optional<XtreamCredentials> xtreamCredentialsFromM3u(const QString& url) {
    try {
        const auto found = m3uCredentials(url);
        if (!found) return std::nullopt;
        const QString server = trimmedText(found->server);
        if (server.isEmpty() || hasSensitiveUrl(server) || hasSensitiveMarkers(server)) return std::nullopt;
        return XtreamCredentials{server, found->username, found->password};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool samePortalOrigin(const QString& used, const QString& stored) {
    const std::optional<Origin> a = originOf(used);
    const std::optional<Origin> b = originOf(stored);
    // Two unreadable addresses do not count as the same, since both origins must exist.
    return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

}  // namespace oxlen
