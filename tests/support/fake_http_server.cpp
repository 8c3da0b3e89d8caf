/*
 * Serves scripted replies over real loopback connections and records each request for the test to
 * check. A test registers routes and reads counts from its own thread while the library's threads
 * pass requests to handle(), which records the request, picks a route, waits as scripted and then
 * hands over the body. One mutex guards the routes, the records, the counters and the stop flag.
 * Scripted waits sleep on a condition that stop() signals, so a stalled reply cannot hold up the
 * end of a test.
 */
#include "support/fake_http_server.h"

#include "support/futures.h"

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <strings.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace oxlen::test {

namespace {

// The window bits choose the wrapper as well as the window: 15 gives a zlib stream, and 16 more
// gives a gzip one.
QByteArray compress(const QByteArray& data, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound is the worst case for this stream's settings, so a single deflate call with
    // Z_FINISH has room to complete. Empty input works too, since the wrapper still takes some
    // bytes.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    // zlib's input pointer is not const by default, though deflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    // Freed before the result is checked, so a failure does not leak the stream's state; total_out
    // stays readable in the struct.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(static_cast<qsizetype>(stream.total_out));
    return out;
}

// HTTP header names ignore case: "content-type" equals "Content-Type". The sizes are compared
// first, so a mere prefix does not match.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

QByteArray gzipped(const QByteArray& data) {
    return compress(data, 15 + 16);
}
// What HTTP calls "deflate" is the zlib format, not a bare deflate stream.
QByteArray deflated(const QByteArray& data) {
    return compress(data, 15);
}

// Returns the first match. A missing header and an empty one look the same here; hasHeader() tells
// them apart.
std::string FakeHttpServer::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) return value;
    }
    return {};
}

bool FakeHttpServer::Request::hasHeader(const std::string& name) const {
    for (const auto& entry : headers) {
        if (sameName(entry.first, name)) return true;
    }
    return false;
}

std::string FakeHttpServer::Request::param(const std::string& key) const {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// A leading star matches the end of the path: "*.ts" compares the last 3 characters, so
// "/live/one.ts" fits, and "*" alone fits every path. The query is a subset check: parameters the
// request has beyond those listed are ignored.
bool FakeHttpServer::Where::matches(const Request& request) const {
    if (!path.empty() && path.front() == '*') {
        const std::size_t n = path.size() - 1;
        if (request.path.size() < n || request.path.compare(request.path.size() - n, n, path, 1, n) != 0) return false;
    } else if (request.path != path) {
        return false;
    }
    return std::all_of(query.begin(), query.end(),
                       [&](const auto& entry) { return request.param(entry.first) == entry.second; });
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
    begin();
}

FakeHttpServer::FakeHttpServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), tls_(true) {
    // With a bad certificate or key the constructor throws before a port is bound or a thread
    // started.
    if (!server_->is_valid()) throw std::runtime_error("cannot load the TLS certificate");
    begin();
}

void FakeHttpServer::begin() {
    // A client that goes away mid-body must not kill the test program.
    std::signal(SIGPIPE, SIG_IGN);
    server_->set_tcp_nodelay(true);  // headers and body go out in separate writes
    server_->set_keep_alive_timeout(1);
    // High enough that a test with many requests does not have its connection closed for their
    // number.
    server_->set_keep_alive_max_count(1000);
    // Answers here, ahead of the library's own routing, so each method but POST and PUT reaches
    // handle() without a route of its own.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The library reads a body only after this hook: those requests go to the handlers below.
        if (request.method == "POST" || request.method == "PUT") return httplib::Server::HandlerResponse::Unhandled;
        handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto withBody = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_->Post(".*", withBody);
    server_->Put(".*", withBody);
    // Bound before the thread starts, so the port is known, and url() usable, once the constructor
    // returns.
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cannot bind a loopback port");
    port_ = static_cast<quint16>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The library's stop() does nothing until its loop runs: a server stopped right after its
    // start would never end its thread.
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(5));
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

FakeHttpServer::~FakeHttpServer() {
    stop();
}

// Can be called more than once, as the destructor does after an explicit stop: the thread is
// joined just the first time. The flag comes first because the join waits for requests in
// progress, and one in a scripted pause would not end without it.
void FakeHttpServer::stop() {
    {
        // Set under the mutex so that a pause which has just checked the flag, but does not sleep
        // yet, cannot miss the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stop();
    shutDownConnections();
    if (thread_.joinable()) thread_.join();
}

// The library keeps an idle keep-alive connection for its whole timeout (a second at least)
// before it notices the stop; shutting the server's ends of its connections down ends them at
// once. They are the sockets of this process whose local end is our port (the listening socket
// is closed by now; a client's sockets have their own ports). The library still closes them.
void FakeHttpServer::shutDownConnections() {
    // Without this directory nothing is shut down early, and idle connections end by the library's
    // timeout.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which do not read as numbers, and the descriptor this listing itself
        // uses.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
        struct stat info {};
        if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port_) {
            continue;
        }
        sockaddr_in peer{};
        length = sizeof peer;
        // A socket without a peer is not a connection, so it is left alone.
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    ::closedir(dir);
}

// With no query listed, the route answers the path whatever parameters come with it.
void FakeHttpServer::route(const std::string& path, Route route) {
    this->route(Where{path, {}}, std::move(route));
}

// Wraps the fixed reply in a handler that returns a copy for each request, so handle() deals with
// one kind of entry.
void FakeHttpServer::route(const Where& where, Route route) {
    this->route(where, Handler([route = std::move(route)](const Request&) { return route; }));
}

// An entry with an equal Where is replaced in place but takes a new order number, so it counts as
// the newest when handle() breaks ties.
void FakeHttpServer::route(const Where& where, Handler handler) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(routes_.begin(), routes_.end(), [&](const Entry& e) { return e.where == where; });
    Entry entry{where, std::move(handler), nextOrder_++};
    if (it == routes_.end()) {
        routes_.push_back(std::move(entry));
    } else {
        *it = std::move(entry);
    }
}

void FakeHttpServer::route(const std::string& path, int status, QByteArray body,
                           std::vector<std::pair<std::string, std::string>> headers) {
    Route r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    route(path, std::move(r));
}

// Each hop gets its own path: "/a" with 3 hops to "/t" makes /a to /a/1, /a/1 to /a/2 and /a/2 to
// /t. With 0 hops no route is added.
void FakeHttpServer::redirectChain(const std::string& path, int hops, const std::string& target, int status) {
    for (int i = 0; i < hops; ++i) {
        const std::string from = i == 0 ? path : path + "/" + std::to_string(i);
        const std::string to = i + 1 == hops ? target : path + "/" + std::to_string(i + 1);
        route(from, status, {}, {{"Location", to}});
    }
}

QUrl FakeHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(QString::fromStdString(urlText(pathAndQuery.toStdString())));
}

// The text is put straight after the port, so it has to start with a slash.
std::string FakeHttpServer::urlText(const std::string& pathAndQuery) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + pathAndQuery;
}

// Compares the path exactly, so a star has no meaning here; the overload taking a Where
// understands it.
int FakeHttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.path == path; }));
}

int FakeHttpServer::requestCount(const Where& where) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return where.matches(r); }));
}

// Includes requests that found no route and those still waiting for their reply, as they are
// recorded on arrival.
int FakeHttpServer::totalRequests() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

std::optional<FakeHttpServer::Request> FakeHttpServer::lastRequest() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) return std::nullopt;
    return requests_.back();
}

// Returns a copy, which the caller can walk while the server goes on recording.
std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests(const Where& where) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const Request& r : requests_)
        if (where.matches(r)) out.push_back(r);
    return out;
}

// Counts the bodies sent piece by piece that the library has not finished with; a body set in one
// go is never counted.
int FakeHttpServer::openBodies() const {
    std::lock_guard lock(mutex_);
    return openBodies_;
}

// The peak since the start. A request counts until its reply begins, so a body still streaming
// does not add to it.
int FakeHttpServer::maxInFlight() const {
    std::lock_guard lock(mutex_);
    return maxInFlight_;
}

// True means the server is stopping and the caller should give up; false means the time passed.
// The wait lets go of the mutex, so other requests proceed meanwhile.
bool FakeHttpServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

bool FakeHttpServer::pauseUntilStopped() {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_; });
    return true;
}

void FakeHttpServer::handle(const httplib::Request& request, httplib::Response& response) {
    Handler handler;
    std::size_t index = 0;
    Request seen;
    {
        // Recording and choosing the route share one lock, so a route added at the same moment is
        // either seen whole or not at all.
        std::lock_guard lock(mutex_);
        seen.method = request.method;
        seen.path = request.path;
        seen.body = request.body;
        seen.target = request.target;
        seen.headers.insert(request.headers.begin(), request.headers.end());
        seen.query.insert(request.params.begin(), request.params.end());
        seen.started = std::chrono::steady_clock::now();
        // Counts this request too: one that arrives alone gets 1.
        seen.inFlightAtStart = ++inFlight_;
        maxInFlight_ = std::max(maxInFlight_, inFlight_);
        const Entry* best = nullptr;
        for (const Entry& entry : routes_) {
            if (!entry.where.matches(seen)) continue;
            // The route naming more query parameters wins, and among equals the newest. A route
            // for a path with action=x thus beats one for the bare path even if that was added
            // later. A starred path has no lower rank than an exact one.
            if (!best || entry.where.query.size() > best->where.query.size() ||
                (entry.where.query.size() == best->where.query.size() && entry.order > best->order)) {
                best = &entry;
            }
        }
        // Copied so that it runs without the lock; a handler may then add routes or read the
        // counters itself.
        if (best) handler = best->handler;
        // An index, not a pointer: other requests append to the vector meanwhile and may move its
        // storage.
        index = requests_.size();
        requests_.push_back(seen);
    }
    // Marks the request answered once: before the body (or the 404) goes out.
    bool released = false;
    // Takes the mutex itself, so it must not be called with the lock held.
    auto release = [this, index, &released] {
        if (released) return;
        released = true;
        std::lock_guard lock(mutex_);
        --inFlight_;
        requests_[index].answered = std::chrono::steady_clock::now();
    };

    // The library would compress text bodies on its own for a client that accepts gzip; bodies
    // here go out exactly as scripted. The request object is the server's own, not a constant.
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");

    if (!handler) {
        release();
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    Route route;
    // A throwing handler becomes a 500, and the request is still released; otherwise it would
    // count as in flight for good.
    try {
        route = handler(seen);
    } catch (...) {
        release();
        response.status = 500;
        return;
    }
    // Holds the request, without sending even a status, until the server stops; it stays in flight
    // all that time.
    if (route.stallHeaders) {
        pauseUntilStopped();
        release();
        response.status = 503;
        return;
    }
    if (route.delay.count() > 0 && pause(route.delay)) {
        release();
        response.status = 503;
        return;
    }
    // Comes before any of the reply is sent: a client that starts its next request on getting this
    // one would otherwise seem to have two in flight.
    release();

    response.status = route.status;
    std::string contentType = "application/octet-stream";
    for (const auto& [name, value] : route.headers) {
        // The type is kept aside because the library takes it together with the body; adding it
        // here as well would send it twice.
        if (sameName(name, "Content-Type")) {
            contentType = value;
        } else {
            response.headers.emplace(name, value);
        }
    }
    // 1xx, 204 and 304 replies carry no body; one would corrupt the next reply on the connection.
    if ((route.status >= 100 && route.status < 200) || route.status == 204 || route.status == 304) return;
    QByteArray body = route.body;
    // Encoding comes before any sizes are worked out, so chunkSize, stallAfter and declaredLength
    // all count encoded bytes.
    if (route.encoding == BodyEncoding::gzip) {
        body = gzipped(body);
        response.headers.emplace("Content-Encoding", "gzip");
    } else if (route.encoding == BodyEncoding::deflate) {
        body = deflated(body);
        response.headers.emplace("Content-Encoding", "deflate");
    }

    const bool plain = route.chunkSize == 0 && !route.stallAfter && !route.declaredLength && !route.chunkedTransfer;
    if (plain) {
        response.set_content(body.toStdString(), contentType);
        return;
    }

    // Shared because the library asks for the pieces after handle() has returned and its locals
    // are gone.
    const auto data = std::make_shared<std::string>(body.toStdString());
    // A 10 byte body with stallAfter 4 gives 4 bytes; stallAfter 99 gives all 10 and then stalls.
    const std::size_t available = std::min(data->size(), route.stallAfter.value_or(data->size()));
    const bool stall = route.stallAfter.has_value();
    const std::size_t piece = route.chunkSize == 0 ? std::max<std::size_t>(available, 1) : route.chunkSize;
    const auto chunkDelay = route.chunkDelay;
    // Writes the next piece at `offset`; false ends the response (and closes the connection).
    auto next = [this, data, available, stall, piece, chunkDelay](std::size_t offset, std::size_t room,
                                                                  httplib::DataSink& sink) {
        // Also reached without a stall when the declared length is more than the body: 10 bytes
        // declared as 15 send 10, and the connection then closes short.
        if (offset >= available) {
            if (stall) pauseUntilStopped();
            return false;
        }
        // No delay before the first piece. A pause cut off by the stop ends the response.
        if (offset > 0 && chunkDelay.count() > 0 && pause(chunkDelay)) return false;
        // The room is what remains of the declared length, so 10 bytes declared as 6 send just 6.
        const std::size_t n = std::min({piece, available - offset, room});
        return sink.write(data->data() + offset, n);
    };
    {
        std::lock_guard lock(mutex_);
        ++openBodies_;
    }
    // Runs whether the body was sent whole or broken off, so the count falls back either way.
    auto ended = [this](bool) {
        std::lock_guard lock(mutex_);
        --openBodies_;
    };
    if (route.chunkedTransfer) {
        response.set_chunked_content_provider(
            contentType,
            [next, available, stall](std::size_t offset, httplib::DataSink& sink) {
                // A chunked reply has no length to end it, so done() has to send the closing
                // chunk. A stalled one goes on to next() instead, and the client never sees a
                // proper end.
                if (offset >= available && !stall) {
                    sink.done();
                    return true;
                }
                // The inner min keeps the unsigned subtraction from wrapping if the offset is past
                // the end.
                return next(offset, available - std::min(offset, available), sink);
            },
            ended);
    } else {
        // The full size stays declared when stallAfter cuts the body: of 10 bytes the client gets
        // 4 and keeps waiting for 6.
        const std::size_t length = route.declaredLength.value_or(data->size());
        response.set_content_provider(
            length, contentType,
            [next](std::size_t offset, std::size_t room, httplib::DataSink& sink) { return next(offset, room, sink); },
            ended);
    }
}

}  // namespace oxlen::test
