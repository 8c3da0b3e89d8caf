#pragma once

// A player_api.php server on 127.0.0.1 for tests that drive the Xtream client through the real
// HTTP client. Each action answers from a scripted reply (small fixture files under
// tests/data/xtream/ or bodies given by the test); any action can fail, stall, oversize or
// garble; requests are counted per action and recorded with their times.

#include "support/fake_http_server.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oxlen::test {

// Routes on a FakeHttpServer, one per action (the query value "action"), each answering from its
// reply when the credentials are right; the server does the pausing, stopping and counting.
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

    struct Request : FakeHttpServer::Request {
        std::string action;  // "" for the account request
    };

    FakeXtreamServer();
    // Over HTTPS with the given PEM certificate and key.
    FakeXtreamServer(const std::string& certFile, const std::string& keyFile);
    FakeXtreamServer(const FakeXtreamServer&) = delete;
    FakeXtreamServer& operator=(const FakeXtreamServer&) = delete;

    // The server text a user would type ("http://127.0.0.1:<port>", https for a TLS server),
    // optionally with a path.
    QString server(const QString& path = QString()) const;
    quint16 port() const { return http_.port(); }
    // The server underneath, for routes beside the player API.
    FakeHttpServer& http() { return http_; }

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
    void fail(const std::string& action, int status);                            // that status, a short body
    void stall(const std::string& action);                                       // no response at all
    void stallBody(const std::string& action, std::size_t afterBytes);           // part of the body, then silence
    void oversize(const std::string& action, std::size_t bytes, bool declared);  // a valid JSON list of that size
    void garble(const std::string& action);                                      // a body that is not JSON
    void delay(const std::string& action, std::chrono::milliseconds delay);

    // Only requests to the player API count.
    int requestCount(const std::string& action) const;
    int totalRequests() const;
    std::vector<Request> requests() const;  // in arrival order
    std::vector<Request> requests(const std::string& action) const;
    int maxInFlight() const;  // most requests being answered at once, over all actions

    static QByteArray fixture(const QString& fileName);  // tests/data/xtream/<fileName>
    // A JSON list of about `bytes` bytes (exactly `bytes` when the size allows it).
    static QByteArray jsonListOfSize(std::size_t bytes);

    // Prompt: stalled and delayed replies give up at once. Idempotent.
    void stop() { http_.stop(); }

private:
    static constexpr const char* kPath = "*/player_api.php";

    Reply& replyOf(const std::string& action);
    // (Re)sets the server's routes of an action, or all of them: handlers hold copies of the
    // replies and credentials, so nothing here is shared with the server's thread.
    void publish(const std::string& action);
    void publishAll();
    FakeHttpServer::Handler answer(std::optional<Reply> reply) const;

    FakeHttpServer http_;
    std::string username_ = kUser;
    std::string password_ = kPass;
    std::map<std::string, Reply> replies_;
    std::map<std::string, std::map<std::pair<std::string, std::string>, Reply>> repliesFor_;
};

}  // namespace oxlen::test
