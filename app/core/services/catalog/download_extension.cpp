/*
 * Derives a file extension from the path of a URL, with "mp4" as the fallback.
 */
#include "core/services/catalog/download_extension.h"

#include <QRegularExpression>
#include <QUrl>

namespace oxlen {

QString downloadExtensionFor(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) return QStringLiteral("mp4");
    static const QRegularExpression ending(QStringLiteral("\\.([a-z0-9]{2,5})$"));
    // The path leaves out the query, and lower-casing it first lets the a-z pattern match:
    // "/a/Film.MKV?x=1" gives "mkv".
    const auto match = ending.match(parsed.path().toLower());
    if (!match.hasMatch() || match.captured(1) == QLatin1String("php")) return QStringLiteral("mp4");
    return match.captured(1);
}

}  // namespace oxlen
