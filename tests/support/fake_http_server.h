#pragma once

// A real HTTP server on 127.0.0.1 (an ephemeral port) with scripted routes, for tests that talk
// to it through the real client. Routes go by path and by query values, answer from a fixed
// reply or a handler, and every request is recorded; the fakes of particular servers (an Xtream
// player API, a portal) are routes on this one.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
        bool stallHeaders = false;           // no response until the server stops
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
        std::string method;  // "GET", "POST", ...
        std::string path;
        std::string target;                               // path and query as sent
        std::multimap<std::string, std::string> headers;  // names as sent
        std::multimap<std::string, std::string> query;    // decoded
        std::string body;                                 // as received
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point answered;  // when its route let go of it (after any delay)
        int inFlightAtStart = 0;                         // requests being answered, this one included

        std::string header(const std::string& name) const;  // case-insensitive; empty when absent
        bool hasHeader(const std::string& name) const;
        std::string param(const std::string& key) const;  // the first value; empty when absent
    };

    // Which requests a route answers: those on `path` (a path starting with "*" matches every path
    // that ends with the rest, as "*/player_api.php" does under any prefix) whose query has every
    // value given here (an absent parameter reads as ""). Where several routes match, the one with
    // the most query values answers, then the one set last.
    struct Where {
        std::string path;
        std::map<std::string, std::string> query;

        bool matches(const Request& request) const;
        friend bool operator==(const Where&, const Where&) = default;
    };
    // Answers one request. Runs on the server's thread, outside the server's lock.
    using Handler = std::function<Route(const Request& request)>;

    FakeHttpServer();
    // HTTPS with the given PEM certificate and key.
    FakeHttpServer(const std::string& certFile, const std::string& keyFile);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // Routes match the path without its query. Requests no route matches get 404. Setting a
    // route for the same Where again replaces it.
    void route(const std::string& path, Route route);
    void route(const Where& where, Route route);
    void route(const Where& where, Handler handler);
    void route(const std::string& path, int status, QByteArray body,
               std::vector<std::pair<std::string, std::string>> headers = {});
    // `hops` redirects: path, path/1, ... each pointing to the next, the last to `target`.
    void redirectChain(const std::string& path, int hops, const std::string& target, int status = 302);

    quint16 port() const { return port_; }
    QUrl url(const QString& pathAndQuery) const;
    std::string urlText(const std::string& pathAndQuery) const;

    int requestCount(const std::string& path) const;  // requests on exactly this path
    int requestCount(const Where& where) const;
    int totalRequests() const;
    std::optional<Request> lastRequest() const;
    std::vector<Request> requests() const;  // in arrival order
    std::vector<Request> requests(const Where& where) const;
    int maxInFlight() const;  // most requests being answered at once
    // Bodies sent piece by piece (chunkSize, stallAfter, ...) that have not ended: a client that
    // closes its connection ends its body at the next piece.
    int openBodies() const;

    // Prompt: stalled and delayed responses give up at once. Idempotent.
    void stop();

private:
    struct Entry {
        Where where;
        Handler handler;
        std::uint64_t order = 0;
    };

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
    std::vector<Entry> routes_;
    std::uint64_t nextOrder_ = 0;
    std::vector<Request> requests_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
    int openBodies_ = 0;
};

}  // namespace oxlen::test
