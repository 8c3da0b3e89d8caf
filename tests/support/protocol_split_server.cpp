/*
 * Listens on one loopback port and relays each connection to a TLS or a plain backend, chosen by
 * the client's first byte. An accept thread starts one thread per connection, and each of those
 * relays until a side closes. All of them poll with a 100 ms timeout so that they notice the
 * shared stop flag, which lets stop() join them.
 */
#include "support/protocol_split_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace oxlen::test {

namespace {

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies what one side sends to the other until either closes.
void pipeBoth(int a, int b, const std::atomic<bool>& stopping) {
    char buffer[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!stopping) {
        if (::poll(fds, 2, 100) < 0) return;
        for (int i = 0; i < 2; ++i) {
            // A hangup or error also goes on to recv, which hands over bytes still buffered before
            // it reports the end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            // send may take only part of the buffer, so the rest is offered again.
            for (ssize_t sent = 0; sent < n;) {
                // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and by
                // default end the whole test program.
                const ssize_t m = ::send(fds[1 - i].fd, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
                if (m <= 0) return;
                sent += m;
            }
        }
    }
}

}  // namespace

ProtocolSplitServer::ProtocolSplitServer(quint16 tlsPort, quint16 plainPort)
    : tlsPort_(tlsPort), plainPort_(plainPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // sin_port stays 0, so the kernel picks a free port; getsockname reads it back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on a loopback port");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the loop needs the listening socket.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

ProtocolSplitServer::~ProtocolSplitServer() {
    stop();
}

void ProtocolSplitServer::stop() {
    if (stopping_.exchange(true)) return;
    // The accept thread ends first, so no connection thread can be added after the list is taken.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
    ::close(listenFd_);
}

void ProtocolSplitServer::acceptLoop() {
    while (!stopping_) {
        pollfd listening{listenFd_, POLLIN, 0};
        if (::poll(&listening, 1, 100) <= 0) continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        // Finished threads stay in the list until stop() joins them.
        threads_.emplace_back([this, client] { serve(client); });
    }
}

void ProtocolSplitServer::serve(int client) {
    // The first byte tells: 0x16 opens a TLS handshake record.
    unsigned char first = 0;
    pollfd waiting{client, POLLIN, 0};
    while (!stopping_ && ::poll(&waiting, 1, 100) == 0) {
    }
    // MSG_PEEK leaves the byte in the socket, so the backend still receives the complete stream.
    if (stopping_ || ::recv(client, &first, 1, MSG_PEEK) != 1) {
        ::close(client);
        return;
    }
    // For example, the "G" of "GET" is 0x47 and goes to plainPort_. The connection is counted even
    // if the backend then refuses it.
    const bool tls = first == 0x16;
    (tls ? tls_ : plain_)++;
    const int server = connectTo(tls ? tlsPort_ : plainPort_);
    if (server >= 0) {
        pipeBoth(client, server, stopping_);
        ::close(server);
    }
    ::close(client);
}

}  // namespace oxlen::test
