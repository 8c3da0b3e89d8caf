#include "core/services/playback/engine_text.h"

#include "core/services/catalog/url_secrets.h"

#include <QRegularExpression>

namespace oxlen {

QString maskEngineText(const QString& text) {
    static const QRegularExpression url(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s'"<>]+)"));
    QString out;
    qsizetype last = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += maskSensitiveUrl(match.captured());
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace oxlen
