#include "core/net/qt_http_client.h"

#include "core/net/body_inflater.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>

namespace oxlen::net {

QByteArray headerValue(const HttpHeaders& headers, QByteArrayView lowerCaseName) {
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName) return value;
    }
    return {};
}

QString withoutUrlCredentials(const QString& text) {
    // scheme://user:password@host -> scheme://host; the user info ends at the last '@' before
    // the path so that passwords holding '@' are removed whole.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.\\-]*://)[^/?#\\s]*@"));
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1"));
    return result;
}

TransportError classifyNetworkError(QNetworkReply::NetworkError code, const QString& message) {
    TransportError error;
    error.message = withoutUrlCredentials(message);
    const bool unreachableText = message.contains(QLatin1String("network unreachable"), Qt::CaseInsensitive) ||
                                 message.contains(QLatin1String("network is unreachable"), Qt::CaseInsensitive);
    if (code == QNetworkReply::NetworkSessionFailedError || unreachableText) {
        error.kind = TransportError::Kind::networkUnreachable;
        if (unreachableText) error.osError = ENETUNREACH;
        return error;
    }
    switch (code) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError: error.kind = TransportError::Kind::socket; break;
        case QNetworkReply::SslHandshakeFailedError: error.kind = TransportError::Kind::tls; break;
        case QNetworkReply::TooManyRedirectsError: error.kind = TransportError::Kind::redirectLimit; break;
        default: error.kind = TransportError::Kind::other; break;
    }
    return error;
}

namespace {

// The reply of a client that cannot send the request at all.
class RefusedReply final : public HttpReply {
public:
    explicit RefusedReply(QString message) {
        QTimer::singleShot(0, this, [this, message = std::move(message)] {
            if (!closed_) Q_EMIT failed({TransportError::Kind::other, message});
        });
    }
    void abort() override { closed_ = true; }

private:
    bool closed_ = false;
};

}  // namespace

HttpReply* HttpClient::post(const HttpRequest&, const QByteArray&, const QByteArray&) {
    return new RefusedReply(QStringLiteral("This HTTP client does not send POST requests"));
}

namespace {

// The errors QNetworkReply raises for an HTTP status of 4xx/5xx: here they are responses. A few
// of them also stand for other faults (a body that fails to decompress is UnknownContentError),
// so they count only with such a status.
bool isHttpStatusError(QNetworkReply::NetworkError code) {
    switch (code) {
        case QNetworkReply::ContentAccessDenied:
        case QNetworkReply::ContentOperationNotPermittedError:
        case QNetworkReply::ContentNotFoundError:
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ContentReSendError:
        case QNetworkReply::ContentConflictError:
        case QNetworkReply::ContentGoneError:
        case QNetworkReply::UnknownContentError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::InternalServerError:
        case QNetworkReply::OperationNotImplementedError:
        case QNetworkReply::ServiceUnavailableError:
        case QNetworkReply::UnknownServerError: return true;
        default: return false;
    }
}

int defaultPort(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Redirects are followed here rather than by QNetworkAccessManager: its user-verified policy
// loses the response after the second hop (Qt 6.4), and the stricter policies refuse a move
// from https to http, which the sources in the wild do.
class QtHttpReply final : public HttpReply {
public:
    static constexpr qint64 kReadBufferSize = 1 << 20;

    QtHttpReply(QNetworkAccessManager& manager, QNetworkRequest request, int maxRedirects, bool refuseHttpsToHttp,
                bool followRedirects)
        : manager_(&manager),
          request_(std::move(request)),
          redirectsLeft_(maxRedirects),
          refuseHttpsToHttp_(refuseHttpsToHttp),
          follow_(followRedirects) {
        send();
    }

    // A POST: sent once, never redirected (a body must not go to an address its caller did not name).
    QtHttpReply(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray body)
        : manager_(&manager),
          request_(std::move(request)),
          redirectsLeft_(0),
          refuseHttpsToHttp_(true),
          follow_(false),
          post_(true),
          postBody_(std::move(body)) {
        send();
    }

    ~QtHttpReply() override { abort(); }

    void abort() override {
        closed_ = true;
        drop();
    }

private:
    void send() {
        if (!manager_) {
            fail({TransportError::Kind::other, QStringLiteral("The HTTP client was closed")});
            return;
        }
        QNetworkReply* reply = post_ ? manager_->post(request_, postBody_) : manager_->get(request_);
        // Qt reads ahead without bound by default: a fast server and a busy event loop would
        // pile a large body up in Qt's buffer before it is handed over. This bounds it.
        reply->setReadBufferSize(kReadBufferSize);
        reply_ = reply;
        redirecting_ = false;
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
        connect(reply, &QIODevice::readyRead, this, [this] { onReadyRead(); });
        connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
        connect(reply, &QObject::destroyed, this, [this] { onGone(); });
    }

    int status() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    void onMetaData() {
        if (closed_ || started_ || redirecting_) return;
        if (!reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
        if (follow_ && isRedirectStatus(status()) && !reply_->rawHeader("location").isEmpty()) {
            redirecting_ = true;  // its body is read and dropped, then the next hop goes out
            return;
        }
        start();
    }

    void start() {
        started_ = true;
        HttpHeaders headers;
        const auto pairs = reply_->rawHeaderPairs();
        headers.reserve(pairs.size() + 1);
        bool hasLength = false;
        for (const auto& [name, value] : pairs) {
            QByteArray lower = name.toLower();
            if (lower == "content-length") hasLength = true;
            headers.append({std::move(lower), value});
        }
        // For a body it decodes itself, QNetworkAccessManager drops the server's content-length
        // (it counts encoded bytes) and keeps it aside; callers still see what the server said.
        if (!hasLength) {
            const QVariant original = reply_->attribute(QNetworkRequest::OriginalContentLengthAttribute);
            if (original.isValid() && original.toLongLong() >= 0) {
                headers.append({QByteArrayLiteral("content-length"), QByteArray::number(original.toLongLong())});
            }
        }
        inflater_ = BodyInflater::forEncoding(reply_->rawHeader("content-encoding"), kReadBufferSize);
        Q_EMIT responseStarted(status(), headers, reply_->url());
    }

    void onReadyRead() {
        if (closed_) return;
        if (redirecting_) {
            reply_->readAll();
            return;
        }
        if (!started_) {
            start();
            if (closed_) return;
        }
        deliverAvailable();
    }

    void deliverAvailable() {
        while (!closed_ && reply_ && reply_->bytesAvailable() > 0) {
            const QByteArray chunk = reply_->readAll();
            if (chunk.isEmpty()) break;
            if (!inflater_) {
                Q_EMIT chunkReceived(chunk);
                continue;
            }
            const bool decoded = inflater_->feed(chunk, [this](QByteArray piece) {
                Q_EMIT chunkReceived(piece);
                return !closed_;
            });
            if (!decoded && !closed_) {
                fail({TransportError::Kind::other, QStringLiteral("The body cannot be decoded")});
                return;
            }
        }
    }

    void onFinished() {
        if (closed_) return;
        const auto code = reply_->error();
        // A server that closes the connection after its response has ended the body; whether
        // it is whole is for the caller to judge against the declared length (servers that
        // declare more than they send are common). A chunked body has its own end marker, so
        // there a close is a cut.
        const bool closedAfterResponse = code == QNetworkReply::RemoteHostClosedError && (started_ || redirecting_) &&
                                         !reply_->rawHeader("transfer-encoding").toLower().contains("chunked");
        const bool response =
            code == QNetworkReply::NoError || closedAfterResponse || (isHttpStatusError(code) && status() >= 400);
        if (response && redirecting_) {
            follow();
            return;
        }
        if (response) {
            if (!started_) start();
            if (closed_) return;
            deliverAvailable();
            if (closed_) return;
            closed_ = true;
            drop();
            Q_EMIT bodyFinished();
            return;
        }
        fail(classifyNetworkError(code, reply_->errorString()));
    }

    void follow() {
        const QUrl target = reply_->url().resolved(QUrl::fromEncoded(reply_->rawHeader("location").trimmed()));
        if (--redirectsLeft_ < 0) {
            fail({TransportError::Kind::redirectLimit, QStringLiteral("Too many redirects")});
            return;
        }
        const QString scheme = target.scheme().toLower();
        if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            fail({TransportError::Kind::other, QStringLiteral("Redirect to an unsupported address")});
            return;
        }
        const QUrl from = reply_->url();
        if (refuseHttpsToHttp_ && from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            scheme == QLatin1String("http")) {
            fail({TransportError::Kind::other, QStringLiteral("Redirect from https to http refused")});
            return;
        }
        if (from.scheme().compare(target.scheme(), Qt::CaseInsensitive) != 0 ||
            from.host().compare(target.host(), Qt::CaseInsensitive) != 0 ||
            from.port(defaultPort(from)) != target.port(defaultPort(target))) {
            // Credentials meant for one server do not follow a redirect to another.
            for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie"}) {
                request_.setRawHeader(name, QByteArray());
            }
        }
        drop();
        request_.setUrl(target);
        send();
    }

    void onGone() {
        reply_.clear();
        if (closed_) return;
        fail({TransportError::Kind::other, QStringLiteral("The HTTP client was closed")});
    }

    void fail(const TransportError& error) {
        closed_ = true;
        drop();
        Q_EMIT failed(error);
    }

    // Lets go of the current QNetworkReply: no more of its signals reach us.
    void drop() {
        if (!reply_) return;
        QNetworkReply* reply = reply_.data();
        reply_.clear();
        reply->disconnect(this);
        // Qt gives a 4xx/5xx reply an error of its own, queued from its network thread: aborting
        // such a reply, or one whose error is set, makes a second error that Qt warns about on
        // stderr. Deleting the reply ends its transfer all the same.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && !reply->isFinished() && status < 400) reply->abort();
        reply->deleteLater();
    }

    QPointer<QNetworkAccessManager> manager_;
    QNetworkRequest request_;
    QPointer<QNetworkReply> reply_;
    int redirectsLeft_;
    bool refuseHttpsToHttp_;
    bool follow_;
    bool post_ = false;
    QByteArray postBody_;
    bool redirecting_ = false;
    bool started_ = false;
    bool closed_ = false;
    std::unique_ptr<BodyInflater> inflater_;
};

class QtHttpClient final : public HttpClient {
public:
    HttpReply* get(const HttpRequest& request) override {
        return new QtHttpReply(manager_, makeRequest(request), std::max(0, request.maxRedirects),
                               request.refuseHttpsToHttp, request.followRedirects);
    }

    HttpReply* post(const HttpRequest& request, const QByteArray& body, const QByteArray& contentType) override {
        QNetworkRequest req = makeRequest(request);
        req.setRawHeader("Content-Type", contentType);
        return new QtHttpReply(manager_, std::move(req), body);
    }

private:
    static QNetworkRequest makeRequest(const HttpRequest& request) {
        QNetworkRequest req(request.url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // No cookie jar: what a request sends is what its caller gave, never what another
        // source's server set earlier.
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const auto& [name, value] : request.headers) {
            // The client negotiates the encodings it can decode; a caller's choice would leave
            // the body encoded.
            if (name.compare("accept-encoding", Qt::CaseInsensitive) == 0) continue;
            req.setRawHeader(name, value);
        }
        // The client decodes bodies itself (BodyInflater), piece by piece as they arrive: Qt
        // inflates a whole network read at once, and its check against compression bombs ends
        // such a reply without finishing it. Qt decodes nothing whose encodings it did not ask for.
        req.setRawHeader("Accept-Encoding", "gzip, deflate");
        return req;
    }

    QNetworkAccessManager manager_;
};

}  // namespace

std::unique_ptr<HttpClient> makeDefaultHttpClient() {
    return std::make_unique<QtHttpClient>();
}

}  // namespace oxlen::net
