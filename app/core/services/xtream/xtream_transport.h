#pragma once

// What every player_api.php operation shares: the canonical server address, the request
// address, the byte request with its limits and cancellation, JSON decoding (on a worker for
// large bodies), and the classification of every failure into a SourceError.

#include "core/net/fetch.h"
#include "core/net/http_client.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_json.h"
#include "core/util/async.h"
#include "core/util/json.h"
#include "core/util/timers.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace oxlen {

// Asks whether the device is offline; the application controller supplies it.
using OfflineProbe = std::function<QFuture<bool>()>;

using XtreamParams = QList<QPair<QString, QString>>;

struct XtreamLimits {
    std::chrono::milliseconds timeout{25000};  // to the response, and between body chunks
    qint64 maxBodyBytes = 52'428'800;          // a body of exactly this size is accepted
    qint64 eventLoopDecodeLimit = 102'400;     // longer bodies are decoded on a worker
};

struct XtreamRequest {
    QString action;  // empty: the account request
    XtreamParams extra;
    std::optional<std::chrono::milliseconds> timeout;  // default: the limits' timeout
    std::optional<CancelToken> cancel;
    bool blankIsNull = false;  // a blank body reads as no value instead of failing
};

class XtreamTransport {
public:
    XtreamTransport(net::HttpClient& client, Timers& timers, QObject* context, XtreamLimits limits);

    void setOfflineProbe(OfflineProbe probe) { offlineProbe_ = std::move(probe); }
    const OfflineProbe& offlineProbe() const { return offlineProbe_; }
    const XtreamLimits& limits() const { return limits_; }

    // The canonical server address; throws the invalid-server, scheme or credentials error.
    static QString normalizeXtreamEndpoint(const QString& server);
    static bool hasExplicitScheme(const QString& text);
    static QString normalizeEndpoint(const QString& path);
    // The parsed canonical address, where every operation starts.
    static QUrl baseUri(const QString& server);
    // base/…/player_api.php?username=…&password=…[&action=…]&extra…; the base's query is not sent.
    static QUrl endpoint(const QUrl& base, const QString& username, const QString& password, const QString& action,
                         const XtreamParams& extra);

    // One reply body. Fails only with a SourceError.
    QFuture<QByteArray> requestBytes(const QUrl& base, const QString& username, const QString& password,
                                     const XtreamRequest& request);

    // One decoded reply, handed to `read` (on a worker for long bodies; `read` must then touch
    // nothing but its argument). `read` gets nothing for a blank body with blankIsNull. Fails
    // only with a SourceError.
    template <class R>
    QFuture<R> request(const QUrl& base, const QString& username, const QString& password, const XtreamRequest& request,
                       std::function<R(const std::optional<json::Element>&)> read);

    // The same for a server text as the user typed it: an unusable address fails the result before
    // any request is made.
    template <class R>
    QFuture<R> requestAt(const QString& server, const QString& username, const QString& password,
                         const XtreamRequest& request, std::function<R(const std::optional<json::Element>&)> read);

    // The JSON reading of one body; throws the undecodable-reply error. Public for the parse jobs.
    template <class R>
    static R decodeAndRead(const QByteArray& body, bool blankIsNull,
                           const std::function<R(const std::optional<json::Element>&)>& read);

    // The SourceError of a fetch failure, before the offline probe is asked.
    static SourceError classify(const std::exception_ptr& error);

    // The one warning of a failed request, with its address masked.
    static void logFailure(const QUrl& url, const SourceError& error);

private:
    QFuture<QByteArray> requestBytesAt(const QUrl& url, const XtreamRequest& request);
    QFuture<QByteArray> failSend(SourceError error, const std::optional<CancelToken>& cancel,
                                 std::chrono::milliseconds remaining);

    net::HttpClient& client_;
    Timers& timers_;
    QObject* context_;
    XtreamLimits limits_;
    OfflineProbe offlineProbe_;
};

template <class R>
R XtreamTransport::decodeAndRead(const QByteArray& body, bool blankIsNull,
                                 const std::function<R(const std::optional<json::Element>&)>& read) {
    if (blankIsNull && xtream::isBlank(body)) return read(std::nullopt);
    simdjson::dom::parser parser;
    const auto root = xtream::decodeJson(parser, body);
    if (!root) throw SourceError::undecodableReply();
    try {
        return read(root);
    } catch (const SourceError&) {
        throw;
    } catch (...) {
        throw SourceError::unexpectedReply();
    }
}

template <class R>
QFuture<R> XtreamTransport::request(const QUrl& base, const QString& username, const QString& password,
                                    const XtreamRequest& request,
                                    std::function<R(const std::optional<json::Element>&)> read) {
    const bool blankIsNull = request.blankIsNull;
    const qint64 limit = limits_.eventLoopDecodeLimit;
    const QUrl url = endpoint(base, username, password, request.action, request.extra);
    auto decode = [read = std::move(read), blankIsNull, url](const QByteArray& body) -> R {
        try {
            return decodeAndRead<R>(body, blankIsNull, read);
        } catch (const SourceError& e) {
            logFailure(url, e);
            throw;
        }
    };
    return thenOn(requestBytesAt(url, request), context_,
                  [decode = std::move(decode), limit](QFuture<QByteArray> done) -> QFuture<R> {
                      const QByteArray body = done.result();
                      if (body.size() > limit) return runOnWorker([body, decode] { return decode(body); });
                      return attempt([&] { return decode(body); });
                  });
}

template <class R>
QFuture<R> XtreamTransport::requestAt(const QString& server, const QString& username, const QString& password,
                                      const XtreamRequest& request,
                                      std::function<R(const std::optional<json::Element>&)> read) {
    QUrl base;
    try {
        base = baseUri(server);
    } catch (...) {
        return failedFuture<R>(std::current_exception());
    }
    return this->request<R>(base, username, password, request, std::move(read));
}

}  // namespace oxlen
