#include "core/services/app/source_addresses.h"

#include "core/services/catalog/url_secrets.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_stream_urls.h"
#include "core/services/xtream/xtream_transport.h"
#include "core/util/text_scan.h"

namespace oxlen {

std::optional<QString> httpTwin(const QString& server) {
    const QString text = trimmedText(server);
    try {
        if (!XtreamTransport::normalizeXtreamEndpoint(text).startsWith(QLatin1String("https://"))) return std::nullopt;
        QString rest = text;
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

}  // namespace oxlen
