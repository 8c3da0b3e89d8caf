/*
 * Accepts loopback connections and answers each on its own thread with the script's bytes. serve()
 * alternates between readRequest() and a copy of the current script until the script's ending, a
 * failed read or send, or stop() ends the connection. mutex_ guards the script, the counters and
 * the stop flag. Idle threads either poll in short slices or wait on stopped_, which is what lets
 * stop() join them all.
 */
#include "support/raw_tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace oxlen::test {

namespace {
constexpr int kPollMs = 10;
}

RawTcpServer::RawTcpServer(Script script) : script_(std::move(script)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() below reads the number back.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on a loopback port");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last: the loop uses listenFd_ at once, and port_ is not written again, so port() can
    // read it without the lock.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

RawTcpServer::~RawTcpServer() {
    stop();
}

void RawTcpServer::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

QUrl RawTcpServer::url(const QString& pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
}

int RawTcpServer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

int RawTcpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

QByteArray RawTcpServer::lastRequest() const {
    std::lock_guard lock(mutex_);
    return lastRequest_;
}

void RawTcpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && listenFd_ < 0) return;
        stopping_ = true;
    }
    // Wakes pause() and held connections at once; the polling loops see the flag after at most
    // about kPollMs.
    stopped_.notify_all();
    if (acceptThread_.joinable()) acceptThread_.join();
    // No new connection threads once the accept loop is over.
    for (auto& thread : connectionThreads_) thread.join();
    connectionThreads_.clear();
    // Closed only after the join, since the accept loop polls this descriptor until it ends.
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

bool RawTcpServer::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool RawTcpServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // True means the server is stopping, false that the whole delay passed. A stop made before the
    // call returns true without waiting.
    return stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

void RawTcpServer::acceptLoop() {
    while (!stopping()) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Without TCP_NODELAY the kernel could hold back a small step while earlier bytes are
        // unacknowledged, and blur the scripted timing.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard lock(mutex_);
        ++connections_;
        connectionThreads_.emplace_back([this, fd] { serve(fd); });
    }
}

bool RawTcpServer::readRequest(int fd) {
    QByteArray head;
    char buffer[4096];
    // The whole head is searched each time because the blank line may be split between two reads.
    while (!head.contains("\r\n\r\n")) {
        if (stopping()) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        head.append(buffer, n);
    }
    std::lock_guard lock(mutex_);
    ++requests_;
    // The 4 keeps the blank line: "GET / HTTP/1.1" ends at index 14, so 18 bytes are stored.
    lastRequest_ = head.left(head.indexOf("\r\n\r\n") + 4);
    return true;
}

void RawTcpServer::serve(int fd) {
    bool again = true;
    while (again && readRequest(fd)) {
        Script script;
        {
            std::lock_guard lock(mutex_);
            // Copied so that sends and delays run without the lock; setScript() during a reply
            // takes effect from the next request.
            script = script_;
        }
        bool open = true;
        for (const auto& step : script.steps) {
            if (step.delay.count() > 0 && pause(step.delay)) {
                open = false;
                break;
            }
            qsizetype sent = 0;
            // send() may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL
            // turns a client that has gone into an error return instead of a SIGPIPE that would
            // end the test program.
            while (sent < step.bytes.size()) {
                const ssize_t n = ::send(fd, step.bytes.constData() + sent,
                                         static_cast<size_t>(step.bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) {
                    open = false;
                    break;
                }
                sent += n;
            }
            if (!open) break;
        }
        if (!open) break;
        if (script.then == Then::hold) {
            std::unique_lock lock(mutex_);
            stopped_.wait(lock, [this] { return stopping_; });
        }
        again = script.then == Then::nextRequest;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace oxlen::test
