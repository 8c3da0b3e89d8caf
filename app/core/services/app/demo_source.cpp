/*
 * Builds the demo playlist's address from one configurable host and recognises that address again.
 * Both sides read the same static string, which starts with the build's value and can be replaced
 * at run time. While the host is empty, no address is built and none is recognised.
 */
#include "core/services/app/demo_source.h"

#include <QUrl>

#ifndef OXLEN_DEMO_HOST
#define OXLEN_DEMO_HOST ""
#endif

namespace oxlen {

namespace {

QString& demoHost() {
    // Trimmed and lower-cased here and in the setter, because the comparison lower-cases the other
    // side.
    static QString host = QStringLiteral(OXLEN_DEMO_HOST).trimmed().toLower();
    return host;
}

}  // namespace

QString demoSourceHost() {
    return demoHost();
}

void setDemoSourceHost(const QString& host) {
    demoHost() = host.trimmed().toLower();
}

QString demoSourceUrl() {
    if (demoHost().isEmpty()) return {};
    return QStringLiteral("https://") + demoHost() + QStringLiteral("/oxlen-demo.m3u");
}

bool isDemoSourceUrl(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    int defaultPort = 0;
    if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else
        return false;
    const QString host = demoSourceHost();
    // Plain http on port 80 matches as well, written out or implied; https on port 8443 does not.
    return !host.isEmpty() && parsed.host().toLower() == host &&
           parsed.path(QUrl::FullyEncoded) == QLatin1String("/oxlen-demo.m3u") && !parsed.hasQuery() &&
           !parsed.hasFragment() && parsed.userInfo().isEmpty() && parsed.port(defaultPort) == defaultPort;
}

bool isDemoSource(const PlaylistProfile& profile) {
    return profile.type == PlaylistType::m3u && isDemoSourceUrl(profile.endpoint);
}

}  // namespace oxlen
