#pragma once

// A TCP server on 127.0.0.1 (an ephemeral port) that answers with scripted raw bytes, for replies
// an HTTP library will not produce: a false Content-Length, a cut body, a garbage status line.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace oxlen::test {

class RawTcpServer {
public:
    struct Step {
        std::chrono::milliseconds delay{0};  // before these bytes
        QByteArray bytes;
    };
    enum class Then {
        close,        // close the connection after the steps
        hold,         // keep it open (and silent) until the server stops
        nextRequest,  // wait for the next request on the same connection and answer it again
    };
    struct Script {
        std::vector<Step> steps;
        Then then = Then::close;
    };

    // Every connection reads one request head (up to the blank line), then plays the script.
    explicit RawTcpServer(Script script);
    ~RawTcpServer();
    RawTcpServer(const RawTcpServer&) = delete;
    RawTcpServer& operator=(const RawTcpServer&) = delete;

    void setScript(Script script);

    quint16 port() const { return port_; }
    QUrl url(const QString& pathAndQuery) const;

    int connections() const;
    int requests() const;
    QByteArray lastRequest() const;  // the head of the last request

    // Prompt: held connections and pending delays end at once. Idempotent.
    void stop();

private:
    void acceptLoop();
    void serve(int fd);
    bool readRequest(int fd);
    bool pause(std::chrono::milliseconds duration);
    bool stopping() const;

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    Script script_;
    std::vector<std::thread> connectionThreads_;
    int connections_ = 0;
    int requests_ = 0;
    QByteArray lastRequest_;
};

}  // namespace oxlen::test
