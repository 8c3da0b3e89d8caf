#pragma once

// The HTTP boundary: every request of the app goes through an HttpClient, so tests can point
// the services at a loopback server and the real client can be swapped in one place.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace oxlen::net {

// Header names in lower case, in the order the reply carried them.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

QByteArray headerValue(const HttpHeaders& headers, QByteArrayView lowerCaseName);

struct HttpRequest {
    QUrl url;
    HttpHeaders headers;  // request headers of the caller's own
    int maxRedirects = 5;
};

// Why a request failed before or while its body arrived.
struct TransportError {
    enum class Kind {
        socket,              // connection refused or reset, host not found, ...
        networkUnreachable,  // the OS said the network is unreachable
        tls,                 // TLS handshake failure
        redirectLimit,       // more redirects than allowed
        other,
    };
    Kind kind = Kind::other;
    QString message;
    int osError = 0;
};

// One request in flight. Its signals arrive on the thread that made it: responseStarted once
// (status, headers and the final address after redirects), then chunks, then bodyFinished; or
// failed at any point. After abort() no signal is emitted. Replies of every status are responses,
// not failures.
class HttpReply : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void abort() = 0;

Q_SIGNALS:
    void responseStarted(int status, const oxlen::net::HttpHeaders& headers, const QUrl& finalUrl);
    void chunkReceived(const QByteArray& chunk);
    void bodyFinished();
    void failed(const oxlen::net::TransportError& error);
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // A GET request; the caller owns the reply and deletes it (deleteLater) when done. Compressed
    // bodies arrive decompressed.
    virtual HttpReply* get(const HttpRequest& request) = 0;
};

// The platform client (QNetworkAccessManager). Lives on the thread that created it.
std::unique_ptr<HttpClient> makeDefaultHttpClient();

}  // namespace oxlen::net

Q_DECLARE_METATYPE(oxlen::net::TransportError)
