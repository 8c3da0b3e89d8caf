/*
 * Prepares the request headers of a stream in two stages. playerHttpHeaders merges the item's
 * headers into the fixed ones without judging them; engineHeaderFields later turns the result into
 * text lines and leaves out those isSendableHeader refuses.
 */
#include "core/services/playback/player_http_headers.h"

#include "core/util/log.h"

namespace oxlen {

const MediaHeaders& fixedPlayerHttpHeaders() {
    static const MediaHeaders headers{
        {QStringLiteral("User-Agent"), kPlayerUserAgent},
        {QStringLiteral("Accept"), QStringLiteral("*/*")},
        {QStringLiteral("Icy-MetaData"), QStringLiteral("1")},
    };
    return headers;
}

MediaHeaders playerHttpHeaders(const MediaHeaders& itemHeaders) {
    if (itemHeaders.isEmpty()) return fixedPlayerHttpHeaders();
    MediaHeaders out = fixedPlayerHttpHeaders();
    for (const auto& [name, value] : itemHeaders) {
        // The search also covers headers appended by this loop, so a name repeated in the item's
        // list keeps its last value. An item with Accept and Referer changes the second entry and
        // adds a fourth.
        const auto same =
            std::find_if(out.begin(), out.end(), [&name = name](const auto& h) { return h.first == name; });
        if (same != out.end()) {
            same->second = value;
        } else {
            out.append({name, value});
        }
    }
    return out;
}

bool isSendableHeader(const QString& name, const QString& value) {
    if (name.isEmpty()) return false;
    // tchar of RFC 9110.
    static const QString extra = QStringLiteral("!#$%&'*+-.^_`|~");
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Spelled out as ASCII ranges because Qt's own letter and digit tests accept other
        // alphabets too.
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum && !extra.contains(c)) return false;
    }
    // An empty value passes, which engineHeaderFields relies on to test a name alone.
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == u'\0') return false;
    }
    return true;
}

QStringList engineHeaderFields(const MediaHeaders& headers) {
    QStringList fields;
    fields.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        if (!isSendableHeader(name, value)) {
            // The value may be a cookie or a token: only the name is logged, and only when printable.
            qCWarning(logPlayback) << "request header not sent, its name or value is not allowed:"
                                   << (isSendableHeader(name, {}) ? name : QStringLiteral("<invalid name>"));
            continue;
        }
        fields.append(name + QStringLiteral(": ") + value);
    }
    return fields;
}

}  // namespace oxlen
