/*
 * Turns a playlist address or the bytes of a file into a future of parsed items. An address goes
 * through the checks in loadUrl, then download, then parse, and the stages share one Load with the
 * address, cancel token, callbacks and reply. The steps between stages run as continuations on
 * context_; only the parse goes to a worker. Cancel is looked at before the request, after the
 * fetch and just before the parse, but not once the parse has started. A failure is logged where
 * it is turned into an M3uLoadException, so later stages must not log it again.
 */
#include "core/services/m3u/m3u_service.h"

#include "core/net/fetch.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/m3u/m3u_debug_text.h"
#include "core/util/log.h"
#include "core/util/uri_reference.h"

#include <QUrl>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace oxlen {

namespace {

// One warning per failed load, with the address masked; a cancel is no failure.
M3uLoadException logged(const M3uLoadException& error, const QString& url) {
    if (error.code() != M3uLoadException::cancelled().code()) {
        // A null address stands for a local file, which is what loadBytes passes.
        qCWarning(logM3u).noquote() << "playlist load failed:" << error.code()
                                    << (url.isNull() ? QStringLiteral("(local file)")
                                                     : maskMacLikeValues(m3uMaskUrl(url)));
    }
    return error;
}

// Reports a failed check through the returned future, so callers handle it in the same place as a
// failure that comes later.
template <class T>
QFuture<T> failWith(const M3uLoadException& error, const QString& url) {
    return failedFuture<T>(std::make_exception_ptr(logged(error, url)));
}

QString typeNameOf(const std::exception& e) {
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free. On failure it
    // returns null, the raw type name is used instead, and free accepts the null.
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : typeid(e).name());
    std::free(demangled);
    return name;
}

QString fetchErrorType(net::FetchError::Kind kind) {
    using K = net::FetchError::Kind;
    // There is no default label, so a compiler with switch warnings points here when a Kind is
    // added. The return after the switch covers values outside the enum.
    switch (kind) {
        case K::cancelled: return QStringLiteral("FetchError(cancelled)");
        case K::responseTimeout: return QStringLiteral("FetchError(response timeout)");
        case K::idleTimeout: return QStringLiteral("FetchError(idle timeout)");
        case K::tooLarge: return QStringLiteral("FetchError(too large)");
        case K::incomplete: return QStringLiteral("FetchError(incomplete)");
        case K::httpStatus: return QStringLiteral("FetchError(http status)");
        case K::transport: return QStringLiteral("FetchError(transport)");
        case K::body: return QStringLiteral("FetchError(body)");
        case K::callback: return QStringLiteral("FetchError(callback)");
        case K::sink: return QStringLiteral("FetchError(sink)");
    }
    return QStringLiteral("FetchError");
}

// Decides the last flag of downloadFailed: true for a socket, unreachable network or TLS error,
// false for every other transport kind.
bool isNetworkError(const net::TransportError& error) {
    using K = net::TransportError::Kind;
    return error.kind == K::socket || error.kind == K::networkUnreachable || error.kind == K::tls;
}

}  // namespace

// The state of one loadUrl call. The continuations and the progress callback hold it by
// shared_ptr, so it outlives loadUrl itself. status, headers and body are filled only after a 2xx
// reply.
struct M3uService::Load {
    QString url;
    QUrl requestUrl;
    CancelToken cancel;
    M3uLoadCallbacks callbacks;
    int status = 0;
    net::HttpHeaders headers;
    QByteArray body;

    // Maps a fetch error to the error callers see. Kinds with an exception of their own return it
    // directly; the rest become downloadFailed with a debug text naming the stage. Only a response
    // timeout sets the first flag, and only the final return can set the second.
    M3uLoadException failure(const net::FetchError& e) const {
        using K = net::FetchError::Kind;
        const auto text = [&](QStringView stage, QString message) {
            return m3uDebugText(stage, url, std::nullopt, std::nullopt,
                                M3uDebugError{fetchErrorType(e.kind()), message});
        };
        switch (e.kind()) {
            case K::cancelled: return M3uLoadException::cancelled();
            case K::tooLarge: return M3uLoadException::tooLarge();
            case K::incomplete: return M3uLoadException::incompleteBody();
            case K::idleTimeout: return M3uLoadException::bodyTimeout();
            case K::callback: return M3uLoadException::downloadFailed(text(u"progress", e.message()), false, false);
            case K::body: return M3uLoadException::downloadFailed(text(u"body", e.message()), false, false);
            case K::responseTimeout:
                return M3uLoadException::downloadFailed(text(u"http_get", QStringLiteral("Playlist request timed out")),
                                                        true, false);
            case K::transport:
            case K::httpStatus:
            case K::sink: break;
        }
        return M3uLoadException::downloadFailed(text(u"http_get", e.message()), false, isNetworkError(e.transport()));
    }
};

M3uService::M3uService(net::HttpClient& client, Timers& timers, M3uServiceOptions options)
    : options_(options), client_(client), timers_(timers), context_(std::make_unique<QObject>()) {}

M3uService::~M3uService() {
    // Abort what is in flight while the client still exists.
    context_.reset();
}

net::HttpHeaders M3uService::requestHeaders() {
    return {{"User-Agent", "OXLEN/1.0 (Qt IPTV client)"},
            {"Accept", "application/x-mpegURL, audio/x-mpegurl, text/plain, */*"}};
}

QString M3uService::maskUrl(const QString& url) {
    return m3uMaskUrl(url);
}

QFuture<M3uPlaylist> M3uService::loadUrl(const QString& url, CancelToken cancel, M3uLoadCallbacks callbacks) {
    // An address masked for storage can never be fetched.
    if (hasSensitiveMarkers(url)) return failWith<M3uPlaylist>(M3uLoadException::maskedUrl(), url);
    // The address must pass two parsers: UriReference checks the scheme and host as written, while
    // the tolerant QUrl is what the request uses. Either one finding no host rejects it.
    const auto uri = UriReference::parse(url);
    const QUrl requestUrl(url, QUrl::TolerantMode);
    if (!uri || !(uri->schemeIs(QLatin1StringView("http")) || uri->schemeIs(QLatin1StringView("https"))) ||
        uri->host().isEmpty() || !requestUrl.isValid() || requestUrl.host().isEmpty())
        return failWith<M3uPlaylist>(M3uLoadException::invalidUrl(), url);

    auto load = std::make_shared<Load>();
    load->url = url;
    load->requestUrl = requestUrl;
    load->cancel = std::move(cancel);
    load->callbacks = std::move(callbacks);
    QObject* context = context_.get();
    // The lambda may capture this because it is tied to context_, which the destructor resets
    // before any other member goes. It returns a future itself, which thenOnTaking unwraps into
    // the one returned here.
    return thenOnTaking(yieldToLoop(context), context, [this, load](const QFuture<void>&) {
        // Checked right before the request is built, so a cancel that fires between the call and
        // this continuation also sends nothing.
        if (load->cancel.isCancelled()) throw M3uLoadException::cancelled();
        return download(load);
    });
}

QFuture<M3uPlaylist> M3uService::download(const std::shared_ptr<Load>& load) {
    net::HttpRequest request;
    request.url = load->requestUrl;
    request.headers = requestHeaders();
    request.maxRedirects = 5;
    net::FetchOptions fetchOptions;
    // The same timeout bounds the wait for the response and each gap between body chunks. No total
    // time is set here, so a slow download that keeps delivering can run longer than the timeout.
    fetchOptions.limits = {options_.timeout, options_.timeout, options_.maxBytes};
    fetchOptions.cancel = load->cancel;
    fetchOptions.checkDeclaredLength = true;
    fetchOptions.onProgress = [load](const net::FetchProgress& p) {
        const M3uLoadCallbacks& callbacks = load->callbacks;
        // The test for a positive length also prevents a division by zero. With 50 of 200 bytes
        // the callback gets 0.25; 150 received against 100 declared gives 1.5, clamped to 1.0.
        // When a length is declared but onProgress is unset, onReceivedBytes is not called in its
        // place.
        if (p.declaredLength && *p.declaredLength > 0) {
            if (callbacks.onProgress)
                callbacks.onProgress(std::clamp(double(p.received) / double(*p.declaredLength), 0.0, 1.0));
        } else if (callbacks.onReceivedBytes) {
            callbacks.onReceivedBytes(p.received);
        }
    };
    QObject* context = context_.get();
    const QFuture<net::FetchResult> fetched = net::fetch(client_, timers_, request, std::move(fetchOptions), context);
    return thenOnTaking(fetched, context, [this, load, context](QFuture<net::FetchResult> done) {
        net::FetchResult result;
        try {
            result = done.takeResult();
        } catch (const net::FetchError& e) {
            // The token is asked before the error is mapped, because a cancelled fetch may surface
            // as some other kind. It is then reported as a cancel and not logged.
            if (load->cancel.isCancelled()) throw M3uLoadException::cancelled();
            throw logged(load->failure(e), load->url);
        } catch (const Abandoned&) {
            // Passed on unchanged and unlogged. This handler has to stay ahead of the general one,
            // which wraps what it catches in a logged downloadFailed.
            throw;
        } catch (const std::exception& e) {
            if (load->cancel.isCancelled()) throw M3uLoadException::cancelled();
            throw logged(M3uLoadException::downloadFailed(
                             m3uDebugText(u"http_get", load->url, std::nullopt, std::nullopt,
                                          M3uDebugError{typeNameOf(e), QString::fromUtf8(e.what())}),
                             false, false),
                         load->url);
        }
        // Catches a cancel that fired although the fetch completed, before the status is judged or
        // onDownloaded runs.
        if (load->cancel.isCancelled()) throw M3uLoadException::cancelled();
        if (result.status < 200 || result.status > 299)
            throw logged(M3uLoadException::httpStatus(
                             result.status, m3uDebugText(u"http_status", load->url, result.status, result.headers)),
                         load->url);
        load->status = result.status;
        load->headers = std::move(result.headers);
        load->body = std::move(result.body);
        if (load->callbacks.onDownloaded) {
            try {
                load->callbacks.onDownloaded();
            } catch (const std::exception& e) {
                // Drops the body at once, since other holders may keep the Load alive after this
                // failure.
                load->body = QByteArray();
                throw logged(M3uLoadException::downloadFailed(
                                 m3uDebugText(u"progress", load->url, std::nullopt, std::nullopt,
                                              M3uDebugError{typeNameOf(e), QString::fromUtf8(e.what())}),
                                 false, false),
                             load->url);
            }
        }
        // Parsing waits for another continuation, so a cancel fired from inside onDownloaded still
        // takes effect.
        return thenOnTaking(yieldToLoop(context), context, [this, load](const QFuture<void>&) {
            if (load->cancel.isCancelled()) {
                load->body = QByteArray();
                throw M3uLoadException::cancelled();
            }
            return parse(load);
        });
    });
}

// Captures values and not this, so the worker needs neither the service nor the Load.
QFuture<M3uPlaylist> M3uService::parse(const std::shared_ptr<Load>& load) {
    // The body moves to the worker: from here the UI thread holds no reference to it.
    return runOnWorker([body = std::move(load->body), url = load->url, status = load->status,
                        headers = load->headers]() mutable -> M3uPlaylist {
        // Moved into a local so that the bytes are released when the lambda returns, not when the
        // closure is destroyed.
        const QByteArray bytes = std::move(body);
        try {
            if (isBlankPlaylistText(bytes))
                throw M3uLoadException::empty(m3uDebugText(u"empty_body", url, status, headers));
            return parseM3uPlaylistUtf8(bytes);
        } catch (const M3uLoadException& e) {
            // Already the right type, so it is logged and passed on; the handler below would
            // rewrap it as parseFailed and lose its code.
            throw logged(e, url);
        } catch (const std::exception& e) {
            throw logged(
                M3uLoadException::parseFailed(m3uDebugText(u"parse", url, status, headers,
                                                           M3uDebugError{typeNameOf(e), QString::fromUtf8(e.what())})),
                url);
        }
    });
}

QFuture<M3uPlaylist> M3uService::loadBytes(QByteArray bytes) {
    // Refused before any worker is used; a size equal to the limit passes.
    if (bytes.size() > options_.maxBytes) return failWith<M3uPlaylist>(M3uLoadException::tooLarge(), QString());
    // Blank content gets no check of its own here, unlike in parse; the parser reports it as
    // having no playable stream.
    return runOnWorker([bytes = std::move(bytes)]() {
        try {
            return parseM3uPlaylistUtf8(bytes);
        } catch (const M3uLoadException& e) {
            throw logged(e, QString());
        }
    });
}

}  // namespace oxlen
