#pragma once

// A real HTTP server on 127.0.0.1 (an ephemeral port) with scripted routes, for tests that talk
// to it through the real client.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace oxlen::test {

enum class BodyEncoding { identity, gzip, deflate };

// zlib helpers for encoded fixtures.
QByteArray gzipped(const QByteArray& data);
QByteArray deflated(const QByteArray& data);  // the zlib format HTTP calls "deflate"

class FakeHttpServer {
public:
    struct Route {
        int status = 200;
        // Sent as given (a Content-Type among them replaces the default application/octet-stream).
        std::vector<std::pair<std::string, std::string>> headers;
        QByteArray body;
        // The body goes out encoded this way, with its Content-Encoding; sizes below count
        // encoded bytes.
        BodyEncoding encoding = BodyEncoding::identity;
        std::chrono::milliseconds delay{0};  // before the status line
        // Nonzero: the body goes out in pieces of this size with chunkDelay before each but the first.
        std::size_t chunkSize = 0;
        std::chrono::milliseconds chunkDelay{0};
        // Sends this many body bytes, then holds the connection until the server stops.
        std::optional<std::size_t> stallAfter;
        // A Content-Length of its own; when above the body's size the connection closes after the body.
        std::optional<std::size_t> declaredLength;
        // Transfer-Encoding: chunked instead of a Content-Length.
        bool chunkedTransfer = false;
    };

    struct Request {
        std::string path;
        std::string target;                               // path and query as sent
        std::multimap<std::string, std::string> headers;  // names as sent
        std::multimap<std::string, std::string> query;

        std::string header(const std::string& name) const;  // case-insensitive; empty when absent
        bool hasHeader(const std::string& name) const;
    };

    FakeHttpServer();
    // HTTPS with the given PEM certificate and key.
    FakeHttpServer(const std::string& certFile, const std::string& keyFile);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Routes match the path without its query. Unknown paths get 404.
    void route(const std::string& path, Route route);
    void route(const std::string& path, int status, QByteArray body,
               std::vector<std::pair<std::string, std::string>> headers = {});
    // A route decided per request, for fakes that answer by query or by state: called on the
    // server's thread, outside the server's lock; one that blocks must let go before its owner
    // stops the server. It replaces a fixed route of the same path.
    using Responder = std::function<Route(const Request&)>;
    void respond(const std::string& path, Responder responder);
    // `hops` redirects: path, path/1, ... each pointing to the next, the last to `target`.
    void redirectChain(const std::string& path, int hops, const std::string& target, int status = 302);

    quint16 port() const { return port_; }
    QUrl url(const QString& pathAndQuery) const;
    std::string urlText(const std::string& pathAndQuery) const;

    int requestCount(const std::string& path) const;
    int totalRequests() const;
    std::optional<Request> lastRequest() const;

    // Prompt: stalled and delayed responses give up at once. Idempotent.
    void stop();

private:
    void begin();
    void shutDownConnections();
    void handle(const httplib::Request& request, httplib::Response& response);
    // Waits `duration` or until stop(); true when stopping.
    bool pause(std::chrono::milliseconds duration);
    bool pauseUntilStopped();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    quint16 port_ = 0;
    bool tls_ = false;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<std::string, Route> routes_;
    std::map<std::string, Responder> responders_;
    std::map<std::string, int> counts_;
    int total_ = 0;
    std::optional<Request> last_;
};

}  // namespace oxlen::test
