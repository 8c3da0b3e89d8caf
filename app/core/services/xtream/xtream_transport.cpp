/*
 * Builds the request address for an Xtream server, sends it and turns whatever goes wrong into a
 * SourceError. A typed server address passes through normalizeXtreamEndpoint and baseUri, then
 * endpoint adds the script path and the query, and requestBytesAt fetches the body. Failures go
 * through classify, and a failed connect may be handed on to failSend, which asks the offline
 * probe within the time the request has left. Address problems are thrown, while request problems
 * arrive through the returned future.
 */
#include "core/services/xtream/xtream_transport.h"

#include "core/services/catalog/url_secrets.h"
#include "core/util/log.h"
#include "core/util/text_scan.h"
#include "core/util/uri_reference.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <memory>

namespace oxlen {

namespace {

// Length of the scheme of "<scheme>://…" at the start of `text`, or 0.
qsizetype explicitSchemeLength(QStringView text) {
    if (text.isEmpty()) return 0;
    const auto isAlpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!isAlpha(text[0].unicode())) return 0;
    qsizetype i = 1;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (isAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-')
            ++i;
        else
            break;
    }
    // The "//" matters: "host:8080" stops at the colon but goes on with digits, so it gives 0 and
    // is treated as an address without a scheme.
    if (text.mid(i).startsWith(u"://")) return i;
    return 0;
}

// Matches a script name at the end of the path, with any number of slashes behind it. The leading
// slash is part of the match, so "/myget.php" is left alone.
const QRegularExpression& apiFileSuffix() {
    static const QRegularExpression re(QStringLiteral("/(?:player_api|get|panel_api|xmltv)\\.php/*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// UTF-8 bytes, unreserved characters kept, a space as "+", the rest as %XX.
void appendQueryComponent(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : text.toUtf8()) {
        // Bytes from 0x80 up may be negative as plain char and would index `hex` out of range. "é"
        // is the bytes C3 A9 and becomes "%C3%A9"; "a b&c" becomes "a+b%26c".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.append(static_cast<char>(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// What no RFC 3986 URI holds: an ASCII control, space or one of "<>\"\\^`{|}", or a "%" that two
// hex digits do not follow. A lenient parse would encode such text, and the address it gave back
// would not be the one typed.
bool holdsNonUriText(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c <= 0x20 || c == 0x7F || QStringView(u"<>\"\\^`{|}").contains(QChar(c))) return true;
        // The length test comes first so that a "%" near the end reads nothing past it: in "a%4" i
        // is 1, and 1 + 2 >= 3 rejects the text.
        if (c == u'%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))) return true;
    }
    return false;
}

// Three signs are tried in turn, the error kind, the system error number and the message text, and
// one of them is enough.
bool isNetworkUnreachable(const net::TransportError& error) {
    if (error.kind == net::TransportError::Kind::networkUnreachable) return true;
    if (error.osError == 10051 || error.osError == 101) return true;
    return error.message.toLower().contains(QLatin1String("network is unreachable"));
}

}  // namespace

XtreamTransport::XtreamTransport(net::HttpClient& client, Timers& timers, QObject* context, XtreamLimits limits)
    : client_(client), timers_(timers), context_(context), limits_(limits) {}

// True for any scheme, not just http and https; normalizeXtreamEndpoint is the one that rejects
// the others.
bool XtreamTransport::hasExplicitScheme(const QString& text) {
    return explicitSchemeLength(trimmedView(text)) > 0;
}

// Removes all trailing slashes, so "/" becomes empty and endpoint can append its script with
// exactly one slash.
QString XtreamTransport::normalizeEndpoint(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/') --end;
    return path.left(end);
}

// Gives one spelling per server, which the series cache also builds its keys from. Bad input is
// thrown as a SourceError that tells apart an unusable address, an unsupported scheme and embedded
// credentials.
QString XtreamTransport::normalizeXtreamEndpoint(const QString& server) {
    QString text = trimmedText(server);
    if (text.isEmpty()) throw SourceError::invalidServer();
    if (const qsizetype schemeLength = explicitSchemeLength(text)) {
        const QStringView scheme = QStringView(text).left(schemeLength);
        if (!equalsAsciiLower(scheme, QLatin1StringView("http")) &&
            !equalsAsciiLower(scheme, QLatin1StringView("https")))
            throw SourceError::invalidServerScheme();
    } else {
        text.prepend(QLatin1String("https://"));
    }
    // The raw text is checked before parsing, since the parser might accept and rewrite such
    // characters.
    const auto uri = holdsNonUriText(text) ? std::nullopt : UriReference::parse(text);
    if (!uri || !uri->hasAuthority()) throw SourceError::invalidServer();
    const UriParts parts = uri->normalized();
    if (parts.host.isEmpty()) throw SourceError::invalidServer();
    // Credentials have their own parameters; a user info part is refused instead of dropped
    // silently.
    if (!parts.userInfo.isEmpty()) throw SourceError::serverHasCredentials();

    QString out = parts.scheme + QLatin1String("://");
    // A host with colons is an IPv6 address and needs brackets, or its last group would read as a
    // port. They are added only when normalization left them off.
    if (parts.host.contains(u':') && !parts.host.startsWith(u'['))
        out += u'[' + parts.host + u']';
    else
        out += parts.host;
    if (parts.port) out += u':' + QString::number(*parts.port);
    QString path = parts.path;
    // Lets a pasted script address serve as the server: "/tv/get.php/" is cut to "/tv".
    const auto match = apiFileSuffix().match(path);
    if (match.hasMatch()) path.remove(match.capturedStart(), match.capturedLength());
    out += normalizeEndpoint(path);
    // Query and fragment stay in the base address, and so in the series cache key. endpoint
    // replaces the one and drops the other when a request is built.
    if (parts.query) out += u'?' + *parts.query;
    if (parts.fragment) out += u'#' + *parts.fragment;
    return out;
}

QUrl XtreamTransport::baseUri(const QString& server) {
    QUrl url(normalizeXtreamEndpoint(server), QUrl::TolerantMode);
    if (!url.isValid()) throw SourceError::invalidServer();
    return url;
}

QUrl XtreamTransport::endpoint(const QUrl& base, const QString& username, const QString& password,
                               const QString& action, const XtreamParams& extra) {
    XtreamParams params{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
    if (!action.isEmpty()) params.append({QStringLiteral("action"), action});
    // An extra parameter with a name already present replaces that value in place, even "username"
    // or "action"; other names are appended in order. No name is sent twice this way.
    for (const auto& pair : extra) {
        auto it = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == pair.first; });
        if (it != params.end())
            it->second = pair.second;
        else
            params.append(pair);
    }
    // Names and values are escaped here, before QUrl sees them, so that a "&", "=" or "+" inside a
    // password cannot split or change the query.
    QByteArray query;
    for (const auto& [key, value] : params) {
        if (!query.isEmpty()) query.append('&');
        appendQueryComponent(query, key);
        query.append('=');
        appendQueryComponent(query, value);
    }
    QUrl url = base;
    // The path is read in encoded form and set in tolerant mode, so percent escapes it already
    // holds are not encoded a second time.
    url.setPath(normalizeEndpoint(base.path(QUrl::FullyEncoded)) + QLatin1String("/player_api.php"),
                QUrl::TolerantMode);
    url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);
    // A null string removes the fragment altogether; an empty one would leave a bare "#".
    url.setFragment(QString());
    return url;
}

// A SourceError passes through unchanged, so errors that are already classified keep their code.
// Anything unknown becomes serverUnreachable.
SourceError XtreamTransport::classify(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return e;
    } catch (const net::FetchError& e) {
        using Kind = net::FetchError::Kind;
        switch (e.kind()) {
            case Kind::responseTimeout:
            case Kind::idleTimeout: return SourceError::timeout();
            case Kind::tooLarge: return SourceError::replyTooLarge();
            case Kind::httpStatus: return SourceError::httpStatus(e.status());
            case Kind::transport: {
                using TKind = net::TransportError::Kind;
                const auto& t = e.transport();
                // The choice between connectFailed and the rest matters further on: requestBytesAt
                // consults the offline probe for connectFailed alone, and the TLS case below takes
                // part in that too.
                if (t.kind == TKind::socket || t.kind == TKind::networkUnreachable)
                    return isNetworkUnreachable(t) ? SourceError::offline() : SourceError::connectFailed();
                if (t.kind == TKind::tls) return SourceError::connectFailed();
                return SourceError::serverUnreachable();
            }
            default: return SourceError::serverUnreachable();
        }
    } catch (...) {
        return SourceError::serverUnreachable();
    }
}

// The query carries the user name and password, so the address must go through maskUrlForLog
// before it is written.
void XtreamTransport::logFailure(const QUrl& url, const SourceError& error) {
    qCWarning(logXtream).noquote() << "request failed:" << error.code()
                                   << maskUrlForLog(url.toString(QUrl::FullyEncoded));
}

QFuture<QByteArray> XtreamTransport::requestBytes(const QUrl& base, const QString& username, const QString& password,
                                                  const XtreamRequest& request) {
    return requestBytesAt(endpoint(base, username, password, request.action, request.extra), request);
}

QFuture<QByteArray> XtreamTransport::requestBytesAt(const QUrl& url, const XtreamRequest& request) {
    // One limit serves as response timeout and as idle timeout, and it also bounds the wait for
    // the offline probe.
    const auto limit = request.timeout.value_or(limits_.timeout);
    net::FetchOptions options;
    options.limits.responseTimeout = limit;
    options.limits.idleTimeout = limit;
    options.limits.maxBytes = limits_.maxBodyBytes;
    if (request.cancel) options.cancel = *request.cancel;
    options.failOnHttpStatus = true;
    // A body cut short of its declared length is a broken stream, not a shorter reply.
    options.checkDeclaredLength = true;

    net::HttpRequest http;
    http.url = url;
    http.maxRedirects = 5;

    QElapsedTimer started;
    // Started before the fetch, so that failSend receives only what the request has left.
    started.start();
    const auto cancel = request.cancel;
    QFuture<net::FetchResult> fetched;
    try {
        fetched = net::fetch(client_, timers_, http, std::move(options), context_);
    } catch (...) {
        // A fetch that throws at once is reported through the future as well, so callers handle
        // one kind of failure. The offline probe is not asked on this path.
        SourceError error = classify(std::current_exception());
        logFailure(url, error);
        return failedFuture<QByteArray>(std::make_exception_ptr(std::move(error)));
    }
    return thenOn(fetched, context_, [this, cancel, limit, started, url](QFuture<net::FetchResult> done) {
        try {
            return readyFuture(done.result().body);
        } catch (...) {
            SourceError error = classify(std::current_exception());
            // A cancel is no failure.
            if (!cancel || !cancel->isCancelled()) logFailure(url, error);
            if (error.detail() == SourceErrorDetail::connectFailed && offlineProbe_) {
                // With a limit of 15000 ms and 4000 ms gone, 11000 ms remain for the probe. The
                // result may be negative, which failSend treats as 0.
                const auto remaining = limit - std::chrono::milliseconds(started.elapsed());
                return failSend(std::move(error), cancel, remaining);
            }
            return failedFuture<QByteArray>(std::make_exception_ptr(std::move(error)));
        }
    });
}

// A connect failure while a probe is set: offline when the probe says so. The wait counts
// against the request's time limit, and a cancel meanwhile wins.
QFuture<QByteArray> XtreamTransport::failSend(SourceError error, const std::optional<CancelToken>& cancel,
                                              std::chrono::milliseconds remaining) {
    // Shared by the three events that can end the wait: a cancel, the deadline and the probe's
    // answer. Each of them ends in an error; this future never yields a body.
    struct State {
        QPromise<QByteArray> promise;
        bool done = false;
        std::optional<CancelToken> cancel;
        CancelToken::CallbackId cancelId = 0;
        std::unique_ptr<OneShotTimer> deadline;
    };
    auto state = std::make_shared<State>();
    state->promise.start();
    state->cancel = cancel;
    // The first event wins and later ones return at once. It takes the state by reference so that
    // the timer callback can use it without owning the state.
    const auto settle = [](State& s, SourceError result) {
        if (s.done) return;
        s.done = true;
        // The registered callback holds the state, so it is removed here to release it. The id is
        // still 0 if the cancel fires during registration, and then there is nothing to remove.
        if (s.cancel && s.cancelId) s.cancel->remove(s.cancelId);
        if (s.deadline) s.deadline->disarm();
        s.promise.setException(std::make_exception_ptr(std::move(result)));
        s.promise.finish();
    };
    auto finish = [state, settle](SourceError result) { settle(*state, std::move(result)); };
    QFuture<QByteArray> result = state->promise.future();
    if (cancel) {
        state->cancelId = cancel->onCancel([finish] { finish(SourceError::serverUnreachable()); });
        // Registering on a token that is already cancelled may call back at once; the result is
        // then settled, and neither timer nor probe is started.
        if (state->done) return result;
    }
    // The timer belongs to the state, so it holds the state only weakly.
    state->deadline = timers_.oneShot();
    // Time already used up becomes 0 and a huge limit is capped, because the timer takes an int.
    state->deadline->arm(int(std::clamp<qint64>(remaining.count(), 0, std::numeric_limits<int>::max())),
                         [weak = std::weak_ptr<State>(state), settle] {
                             if (const auto locked = weak.lock()) settle(*locked, SourceError::timeout());
                         });

    QFuture<bool> answer;
    try {
        answer = offlineProbe_();
    } catch (...) {
        // A probe that cannot even start says nothing about the network, so the connect failure
        // stands.
        finish(error);
        return result;
    }
    thenOn(answer, context_, [finish, error](QFuture<bool> probed) {
        bool offline = false;
        try {
            // A probe future may also end cancelled, without a value.
            probed.waitForFinished();
            // Asking for a result that does not exist is not allowed, hence the count first. A
            // cancelled or failed probe counts as not offline.
            offline = probed.resultCount() > 0 && probed.result();
        } catch (...) {
            offline = false;
        }
        // An answer that comes after the deadline or a cancel has no effect, since the state is
        // already settled.
        finish(offline ? SourceError::offline() : error);
    });
    return result;
}

}  // namespace oxlen
