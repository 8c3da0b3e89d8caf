#pragma once

// One streamed GET with the limits every source client shares: a time limit to the response, a
// time limit between body chunks, a byte cap checked on the declared length and on every chunk,
// a one-shot cancel, and the first failure wins. The M3U, Xtream, Stalker, guide, artwork and
// download clients configure it instead of writing their own.

#include "core/net/http_client.h"
#include "core/util/async.h"

#include <QFuture>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace oxlen::net {

struct FetchLimits {
    std::chrono::milliseconds responseTimeout{25000};
    std::chrono::milliseconds idleTimeout{25000};
    qint64 maxBytes = 52'428'800;  // a body of exactly this size is accepted
};

struct FetchProgress {
    qint64 received = 0;
    // The reply's declared length while it can be compared with the bytes delivered: absent
    // when the reply declares none or has a content encoding other than identity.
    std::optional<qint64> declaredLength;
};

struct FetchOptions {
    FetchLimits limits;
    CancelToken cancel;
    // Non-2xx replies: a result without body (false) or FetchError::httpStatus (true). Either
    // way their bodies are not read.
    bool failOnHttpStatus = false;
    // Fail with FetchError::incomplete when a usable declared length differs from the bytes read.
    // Without it, a server that closes the connection short of its declared length gives a
    // short body.
    bool checkDeclaredLength = false;
    // Called once when the response starts, before anything else looks at it (limits of the
    // caller's own that run from the headers on); an exception fails the fetch with
    // FetchError::callback and its body is not read.
    std::function<void(int status, const HttpHeaders& headers)> onResponse;
    // Called after every stored chunk; an exception fails the fetch with FetchError::callback.
    std::function<void(const FetchProgress&)> onProgress;
    // When set, chunks go here instead of into the result's body; an exception fails the fetch
    // with FetchError::sink.
    std::function<void(QByteArrayView chunk)> sink;
};

struct FetchResult {
    int status = 0;
    HttpHeaders headers;
    QUrl requestUrl;
    QUrl finalUrl;
    bool hasBody = false;  // false for a non-2xx reply
    QByteArray body;       // empty when a sink took the chunks
    qint64 received = 0;
};

class FetchError : public std::exception {
public:
    enum class Kind {
        cancelled,        // the cancel token fired (also before the request: nothing is sent)
        responseTimeout,  // no response within limits.responseTimeout
        idleTimeout,      // no chunk within limits.idleTimeout
        tooLarge,         // declared length or running total above limits.maxBytes
        incomplete,       // see FetchOptions::checkDeclaredLength
        httpStatus,       // see FetchOptions::failOnHttpStatus
        transport,        // the client failed before the response
        body,             // the body stream failed after the response
        callback,         // onProgress threw
        sink,             // the sink threw
    };

    FetchError(Kind kind, QString message, int status = 0, TransportError transport = {});

    Kind kind() const { return kind_; }
    // Text of the underlying error (a transport message, a callback's what()); never the URL.
    const QString& message() const { return message_; }
    int status() const { return status_; }
    const TransportError& transport() const { return transport_; }
    bool isTimeout() const { return kind_ == Kind::responseTimeout || kind_ == Kind::idleTimeout; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    Kind kind_;
    QString message_;
    int status_;
    TransportError transport_;
    QByteArray what_;
};

// Starts the fetch on `context`'s thread (the UI thread); the future completes there. When the
// context is destroyed, the request is aborted and the future fails with Abandoned.
QFuture<FetchResult> fetch(HttpClient& client, const HttpRequest& request, FetchOptions options, QObject* context);

}  // namespace oxlen::net
