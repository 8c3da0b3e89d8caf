/*
 * Strips credentials from free text before it is logged and defines the logging categories, each
 * silent below info level until a filter rule says otherwise. Masking runs in a fixed chain: URLs
 * are cut down first, then name and value pairs are blanked, then MAC-like values. Exception texts
 * go through the same chain, so a URL quoted in what() is shortened too.
 */
#include "core/util/log.h"

#include <QRegularExpression>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace oxlen {

Q_LOGGING_CATEGORY(logNet, "oxlen.net", QtInfoMsg)
Q_LOGGING_CATEGORY(logAsync, "oxlen.async", QtInfoMsg)
Q_LOGGING_CATEGORY(logM3u, "oxlen.m3u", QtInfoMsg)
Q_LOGGING_CATEGORY(logCatalog, "oxlen.catalog", QtInfoMsg)
Q_LOGGING_CATEGORY(logXtream, "oxlen.xtream", QtInfoMsg)
Q_LOGGING_CATEGORY(logGuide, "oxlen.guide", QtInfoMsg)
Q_LOGGING_CATEGORY(logStalker, "oxlen.stalker", QtInfoMsg)
Q_LOGGING_CATEGORY(logStorage, "oxlen.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(logLibrary, "oxlen.library", QtInfoMsg)
Q_LOGGING_CATEGORY(logApp, "oxlen.app", QtInfoMsg)
Q_LOGGING_CATEGORY(logPlayback, "oxlen.playback", QtInfoMsg)
Q_LOGGING_CATEGORY(logSubtitles, "oxlen.subtitles", QtInfoMsg)
Q_LOGGING_CATEGORY(logDownloads, "oxlen.downloads", QtInfoMsg)
Q_LOGGING_CATEGORY(logHost, "oxlen.host", QtInfoMsg)
Q_LOGGING_CATEGORY(logUi, "oxlen.ui", QtInfoMsg)

}  // namespace oxlen

namespace oxlen {

QString maskMacLikeValues(const QString& text) {
    // The look-behind and look-ahead refuse a match that is part of a longer run of hexadecimal
    // digits. "00:1A:79:00:00:01" becomes "***", while plain digits without separators stay.
    static const QRegularExpression mac(
        QStringLiteral("(?<![0-9A-Fa-f])[0-9A-Fa-f]{2}(?:(?::|-|%3[Aa])[0-9A-Fa-f]{2}){5}(?![0-9A-Fa-f])"));
    QString out = text;
    out.replace(mac, QStringLiteral("***"));
    return out;
}

QString maskSecretsForLog(const QString& text) {
    // scheme://authority, then anything up to white space or a quote.
    static const QRegularExpression url(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://)(?:[^/?#\\s\"'<>]*@)?([^/?#\\s\"'<>]*)([^\\s\"'<>]*)"));
    // Group 1 keeps the name and its separator, so "token=abc&x=1" becomes "token=***&x=1".
    static const QRegularExpression pair(
        QStringLiteral("(\\b(?:user|username|pass|password|pwd|token|[a-z_]*token|key|apikey|api_key|auth|"
                       "authorization|secret|session|signature|login|mac|sn|serial|device_id)\\s*[=:]\\s*)"
                       "[^\\s&;,]+"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto matches = url.globalMatch(text);
    while (matches.hasNext()) {
        const auto m = matches.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // The host may itself carry a port; user info is dropped.
        out += m.captured(1) + m.captured(2);
        if (!m.captured(3).isEmpty()) out += QStringLiteral("/***");
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    out.replace(pair, QStringLiteral("\\1***"));
    return maskMacLikeValues(out);
}

QString describeExceptionForLog(const std::exception_ptr& error) {
    try {
        // Rethrowing is how the object behind the pointer is reached; `error` must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString type = QString::fromUtf8(status == 0 && demangled ? demangled : typeid(e).name());
        // The demangled name is allocated with malloc, so it is released with free, which accepts
        // null after a failed demangling.
        std::free(demangled);
        return type + QStringLiteral(": ") + maskSecretsForLog(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace oxlen
