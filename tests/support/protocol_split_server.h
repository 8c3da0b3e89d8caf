#pragma once

// One loopback port in front of two servers: a connection that opens with a TLS handshake goes
// to the TLS server, any other to the plain one, byte for byte. So an https address and its http
// form (the same host and port) reach different fakes.

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace oxlen::test {

class ProtocolSplitServer {
public:
    ProtocolSplitServer(quint16 tlsPort, quint16 plainPort);
    ~ProtocolSplitServer();
    ProtocolSplitServer(const ProtocolSplitServer&) = delete;
    ProtocolSplitServer& operator=(const ProtocolSplitServer&) = delete;

    quint16 port() const { return port_; }
    // Connections that went to each side so far.
    int tlsConnections() const { return tls_; }
    int plainConnections() const { return plain_; }

    // Ends every connection; idempotent.
    void stop();

private:
    void acceptLoop();
    void serve(int client);

    quint16 tlsPort_;
    quint16 plainPort_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> tls_{0};
    std::atomic<int> plain_{0};
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace oxlen::test
