#pragma once

// A player_api.php server on 127.0.0.1 for tests that drive the Xtream client through the real
// HTTP client. Each action answers from a scripted reply (small fixture files under
// tests/data/xtream/ or bodies given by the test); any action can fail, stall, oversize or
// garble; requests are counted per action and recorded with their times.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace oxlen::test {

class FakeXtreamServer {
public:
    // How one action answers. The account request is the action "". An action without a reply of
    // its own answers "[]" (for the account request: an account that is not accepted).
    struct Reply {
        int status = 200;
        QByteArray body = "[]";
        std::chrono::milliseconds delay{0};  // before the status line
        bool stallHeaders = false;           // no response until the server stops
        // Sends this many body bytes, then holds the connection until the server stops.
        std::optional<std::size_t> stallAfter;
        // A Content-Length of its own; the connection closes after the body.
        std::optional<std::size_t> declaredLength;
        bool chunked = false;  // Transfer-Encoding: chunked, no Content-Length
    };

    struct Request {
        std::string action;  // "" for the account request
        std::string path;
        std::string target;                          // path and query as sent
        std::multimap<std::string, std::string> query;  // decoded
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point answered;  // when the handler let go of it
        int inFlightAtStart = 0;                          // requests in the handler, this one included
        std::string param(const std::string& key) const;  // empty when absent
    };

    FakeXtreamServer();
    ~FakeXtreamServer();
    FakeXtreamServer(const FakeXtreamServer&) = delete;
    FakeXtreamServer& operator=(const FakeXtreamServer&) = delete;

    // The server text a user would type ("http://127.0.0.1:<port>"), optionally with a path.
    QString server(const QString& path = QString()) const;
    quint16 port() const { return port_; }

    // The credentials the server accepts (default "user" / "pass"). Other credentials get an
    // account reply with "auth" 0 and empty lists for everything else.
    void setCredentials(const std::string& username, const std::string& password);
    static constexpr const char* kUser = "user";
    static constexpr const char* kPass = "pass";

    // Serves account.json, the three lists and their categories from tests/data/xtream/.
    void useCatalogFixtures();

    // Replies for an action, or for an action asked with one query value (series_id=7).
    void setReply(const std::string& action, Reply reply);
    void setReplyFor(const std::string& action, const std::string& key, const std::string& value, Reply reply);
    void setBody(const std::string& action, QByteArray body, int status = 200);
    void setFixture(const std::string& action, const QString& fileName);

    // Faults of one action (on top of its current reply).
    void fail(const std::string& action, int status);              // that status, a short body
    void stall(const std::string& action);                         // no response at all
    void stallBody(const std::string& action, std::size_t afterBytes);  // part of the body, then silence
    void oversize(const std::string& action, std::size_t bytes, bool declared);  // a valid JSON list of that size
    void garble(const std::string& action);                        // a body that is not JSON
    void delay(const std::string& action, std::chrono::milliseconds delay);

    int requestCount(const std::string& action) const;
    int totalRequests() const;
    std::vector<Request> requests() const;                       // in arrival order
    std::vector<Request> requests(const std::string& action) const;
    int maxInFlight() const;  // most requests in the handler at once, over all actions

    static QByteArray fixture(const QString& fileName);  // tests/data/xtream/<fileName>
    // A JSON list of about `bytes` bytes (exactly `bytes` when the size allows it).
    static QByteArray jsonListOfSize(std::size_t bytes);

    // Prompt: stalled and delayed replies give up at once. Idempotent.
    void stop();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    Reply& replyOf(const std::string& action);  // mutex held
    bool pause(std::chrono::milliseconds duration);
    void pauseUntilStopped();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    quint16 port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::string username_ = kUser;
    std::string password_ = kPass;
    std::map<std::string, Reply> replies_;
    std::map<std::string, std::map<std::pair<std::string, std::string>, Reply>> repliesFor_;
    std::vector<Request> requests_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
};

}  // namespace oxlen::test
