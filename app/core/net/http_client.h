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

// Header names in lower case, in the order the reply carried them. A name the reply repeats
// comes once, where it last came, its values joined with ", " (QNetworkAccessManager merges them).
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The first value under that name; a null QByteArray when there is none.
QByteArray headerValue(const HttpHeaders& headers, QByteArrayView lowerCaseName);

struct HttpRequest {
    QUrl url;
    // Request headers of the caller's own. Accept-Encoding is the client's: one set here is dropped.
    HttpHeaders headers;
    // Redirects (301, 302, 303, 307, 308 with a Location) followed to http or https, whichever
    // the scheme before; one more fails with TransportError::Kind::redirectLimit. A redirect to
    // another origin drops Authorization, Proxy-Authorization and Cookie.
    // Cookies a server sets are not kept: a request sends only the headers given here.
    int maxRedirects = 5;
    // A redirect from https to http fails (TransportError::Kind::other) instead of being followed:
    // for clients whose requests carry secrets in their headers or query.
    bool refuseHttpsToHttp = false;
    // False: nothing is followed; a 3xx arrives as the response (status, headers with its
    // Location, body), for a caller that follows redirects under its own rules.
    bool followRedirects = true;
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
    QString message;  // the platform's text, without the request's address or credentials
    int osError = 0;  // the OS error number when known (ENETUNREACH), else 0
};

// One request in flight. Its signals arrive on the thread that made it: responseStarted once
// (status, headers and the final address after redirects), then chunks, then bodyFinished; or
// failed at any point. After abort() no signal is emitted; abort() may be called any number of
// times. Replies of every status are responses, not failures.
//
// A body the server encoded (gzip, deflate) arrives decoded; its content-encoding header stays,
// and so does the server's content-length, which counts the encoded bytes. A server that closes
// the connection after the response ends the body there (bodyFinished), even short of its
// content-length: callers that care compare the two. A chunked body cut before its end is a
// failure.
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
    // A POST of `body` with that Content-Type; the caller owns the reply as with get(). Redirects
    // are never followed: a 3xx arrives as the response (status and body), and request.maxRedirects
    // is ignored. A client without POST fails the request (TransportError::Kind::other) on the next
    // turn of the event loop.
    virtual HttpReply* post(const HttpRequest& request, const QByteArray& body, const QByteArray& contentType);
};

// The platform client (QNetworkAccessManager): keeps connections alive, uses the default TLS
// configuration. Lives on the thread that created it; replies still open when it is destroyed
// fail.
std::unique_ptr<HttpClient> makeDefaultHttpClient();

}  // namespace oxlen::net

Q_DECLARE_METATYPE(oxlen::net::TransportError)
