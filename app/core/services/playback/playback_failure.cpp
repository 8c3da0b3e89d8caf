/*
 * Sorts playback errors into categories and builds a short detail text for a failed open. An
 * exception's type is used first; where it does not settle the category, its message is searched
 * for status codes and key words. Messages are lowercased and their addresses blanked before the
 * search, so that only the wording of the error counts. The error gate uses the same search to
 * tell errors that end an attempt at once.
 */
#include "core/services/playback/playback_failure.h"

#include "core/net/fetch.h"
#include "core/services/xtream/source_error.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace oxlen {

namespace {

// Matches a scheme, "://" and everything up to white space, a quote or an angle bracket. Compiled
// once and shared by later calls.
const QRegularExpression& urlPattern() {
    static const QRegularExpression pattern(QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s\"'<>]*"));
    return pattern;
}

// `\b` as ASCII word characters see it: no Unicode letters around the match count.
bool matches(const QString& text, const char* pattern) {
    const QRegularExpression expression(QString::fromLatin1(pattern));
    return expression.match(text).hasMatch();
}

// Compares case exactly, so the words have to be lowercase like the normalized text.
bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (text.contains(QLatin1String(word))) return true;
    return false;
}

// The first match wins, so the order matters: "HTTP error 403, connection closed" is auth,
// although it also holds network words.
PlaybackErrorCategory categoryOfText(const QString& raw) {
    const QString text = normalizedPlaybackErrorText(raw);
    // The word boundaries keep longer numbers such as 14013 from counting as a status.
    if (matches(text, "\\b(?:401|403)\\b")) return PlaybackErrorCategory::auth;
    if (containsAny(text, {"unauthorized", "forbidden", "access denied"})) return PlaybackErrorCategory::auth;
    if (matches(text, "\\b(?:404|410)\\b")) return PlaybackErrorCategory::unavailable;
    if (containsAny(text, {"not found", "no such file"})) return PlaybackErrorCategory::unavailable;
    if (matches(text, "\\b(?:5\\d\\d)\\b")) return PlaybackErrorCategory::network;
    // Since "http error" is among these words, a status not named above, such as 418 in "http
    // error 418", also ends as network.
    if (containsAny(text, {"timeout", "timed out", "connection", "network", "socket", "host not", "unknown host",
                           "resolve", "unreachable", "tls", "ssl", "http error"}))
        return PlaybackErrorCategory::network;
    if (containsAny(text, {"codec", "unsupported", "not supported", "unrecognized", "unknown format", "invalid data",
                           "demux", "no video or audio"}))
        return PlaybackErrorCategory::unsupported;
    return PlaybackErrorCategory::generic;
}

}  // namespace

QString playbackErrorCategoryName(PlaybackErrorCategory category) {
    switch (category) {
        case PlaybackErrorCategory::network: return QStringLiteral("network");
        case PlaybackErrorCategory::auth: return QStringLiteral("auth");
        case PlaybackErrorCategory::credentialsMissing: return QStringLiteral("credentialsMissing");
        case PlaybackErrorCategory::unavailable: return QStringLiteral("unavailable");
        case PlaybackErrorCategory::unsupported: return QStringLiteral("unsupported");
        case PlaybackErrorCategory::generic: return QStringLiteral("generic");
    }
    return QStringLiteral("generic");
}

QString normalizedPlaybackErrorText(const QString& text) {
    QString blanked = text;
    blanked.replace(urlPattern(), QStringLiteral(" "));
    return blanked.toLower();
}

bool isDecisivePlaybackError(const QString& message) {
    const QString text = normalizedPlaybackErrorText(message);
    // Client errors only: "HTTP error 404" and "Server returned 4XX" match, while "HTTP error 503"
    // does not and can be held by the gate.
    if (matches(text, "\\b(?:http error|server returned) 4(?:\\d\\d|xx)\\b")) return true;
    return containsAny(
        text, {"failed to open", "no such file", "failed to recognize file format", "end of file", "end-file"});
}

PlaybackErrorCategory classifyPlaybackError(const std::exception_ptr& error) {
    if (!error) return PlaybackErrorCategory::generic;
    try {
        // Throwing again is the way to reach the type behind an exception_ptr. The first fitting
        // handler runs, so the specific types stand before std::exception.
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        const QString& code = e.code();
        if (code == QLatin1String("sourceAuthFailed") || code == QLatin1String("sourceAccountExpired") ||
            code == QLatin1String("sourceAccountDisabled"))
            return PlaybackErrorCategory::auth;
        if (code == QLatin1String("sourceCredentialsMissing")) return PlaybackErrorCategory::credentialsMissing;
        if (code == QLatin1String("sourceServerUnreachable")) return PlaybackErrorCategory::network;
        if (code == QLatin1String("sourceUnavailable")) return PlaybackErrorCategory::unavailable;
        return PlaybackErrorCategory::generic;
    } catch (const net::FetchError& e) {
        // Transport failures and timeouts are network errors whatever their text says; other fetch
        // errors go by their message.
        if (e.kind() == net::FetchError::Kind::transport || e.isTimeout()) return PlaybackErrorCategory::network;
        return categoryOfText(QString::fromUtf8(e.what()));
    } catch (const PlaybackEngineError& e) {
        return categoryOfText(e.message());
    } catch (const std::exception& e) {
        return categoryOfText(QString::fromUtf8(e.what()));
    } catch (...) {
        return PlaybackErrorCategory::generic;
    }
}

QString playbackUrlScheme(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid()) return QStringLiteral("other");
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return scheme;
    return QStringLiteral("other");
}

// Members are initialized in the order of their declaration, so message_ has to be declared before
// what_, which is built from it.
PlaybackEngineError::PlaybackEngineError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}

QString shortErrorTypeName(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const PlaybackEngineError&) {
        // Engine errors get this fixed name instead of their class name.
        return QStringLiteral("String");
    } catch (const std::exception& e) {
        int status = 0;
        // Gives the name of the thrown type, not of std::exception. The buffer comes from malloc
        // and must be released with free, which accepts null when demangling fails.
        char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        QString name = QString::fromUtf8(status == 0 && demangled ? demangled : typeid(e).name());
        std::free(demangled);
        const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
        // Drops the namespaces: "std::runtime_error" becomes "runtime_error".
        return colon >= 0 ? name.mid(colon + 2) : name;
    } catch (...) {
        return {};
    }
}

// Joins two or three items. A std::runtime_error saying "Connection refused" with the scheme
// "https" gives "network, runtime_error, https".
QString playbackOpenFailureDetail(const std::exception_ptr& error, const QString& scheme, bool videoSurface) {
    static const QRegularExpression allowedName(QStringLiteral("^[A-Za-z0-9_]{1,40}$"));
    QStringList items;
    // A video surface failure replaces the category, but the type and scheme still follow.
    items.append(videoSurface ? QStringLiteral("video_surface")
                              : playbackErrorCategoryName(classifyPlaybackError(error)));
    const QString type = shortErrorTypeName(error);
    // An empty name, one over 40 characters or one with other signs, such as a template's
    // brackets, is left out.
    if (allowedName.match(type).hasMatch()) items.append(type);
    // Checked again here, so a caller's unexpected string does not get into the text.
    items.append(scheme == QLatin1String("http") || scheme == QLatin1String("https") ? scheme
                                                                                     : QStringLiteral("other"));
    return items.join(QStringLiteral(", "));
}

}  // namespace oxlen
