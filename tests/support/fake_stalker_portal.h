#pragma once

// A Stalker portal on 127.0.0.1 for tests that drive the portal client through the real HTTP
// client: one endpoint script (by default /stalker_portal/server/load.php) that answers the
// handshake with a new token each time, get_profile for its one MAC, account_info, paged lists,
// create_link and any scripted (type, action). Data requests need a token it issued and has not
// expired. Refusals, throttling and failures can be scripted; every request is recorded.
// Other paths of the server are free for the test's own routes (FakeHttpServer::route).

#include "support/fake_http_server.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace oxlen::test {

class FakeStalkerPortal {
public:
    static constexpr const char* kMac = "00:1A:79:12:34:56";
    static constexpr const char* kEndpointPath = "/stalker_portal/server/load.php";

    // How a data request is refused.
    enum class Refusal {
        http401,
        authorizationFailed,  // the plain text "Authorization failed."
        nullJs,               // {"js": null}
        falseJs,              // {"js": false}
        accessDenied,         // the plain text "Access denied."
        unauthorizedRequest,  // the plain text "Unauthorized request."
    };

    struct Seen {
        std::string type;
        std::string action;
        std::string path;
        std::string target;
        std::multimap<std::string, std::string> query;
        std::string cookie;
        std::string authorization;  // the whole header, "Bearer …"
        std::string referer;
        std::string userAgent;
        std::string xUserAgent;
        int inFlight = 0;  // requests being answered when this one arrived, itself included
        std::string param(const std::string& key) const;  // empty when absent
        bool isData() const { return type != "stb"; }
    };

    explicit FakeStalkerPortal(std::string endpointPath = kEndpointPath);
    ~FakeStalkerPortal();
    FakeStalkerPortal(const FakeStalkerPortal&) = delete;
    FakeStalkerPortal& operator=(const FakeStalkerPortal&) = delete;

    FakeHttpServer& http() { return http_; }
    // The server's address followed by `path`, as a user would type it.
    QString portal(const QString& path = QString()) const;
    // The endpoint's full address.
    QString endpoint() const;
    const std::string& endpointPath() const { return endpointPath_; }
    // A request to `from` on `server` (this portal's own or another) is redirected, with its
    // query, to the endpoint.
    void redirectToEndpoint(FakeHttpServer& server, const std::string& from);

    // The MAC the portal knows (as the Cookie carries it, decoded).
    void setMac(const std::string& mac);
    // The js of get_profile for the known MAC; default {"id":"1","status":0}. A profile for another
    // MAC is {"id":null,"status":1}.
    void setProfile(QByteArray js);
    // get_profile answers with a token of its own ("ptok-<n>"), which replaces the handshake's.
    void setProfileIssuesToken(bool on);
    // The handshake's reply (default: {"js":{"token":"tok-<n>"}}, the token becoming valid).
    void setHandshakeRoute(std::optional<FakeHttpServer::Route> route);
    // The js of account_info / get_main_info (default {}).
    void setAccountInfo(QByteArray js);

    // {"js": js} for (type, action), or for requests that also carry key=value.
    void setData(const std::string& type, const std::string& action, QByteArray js);
    void setDataFor(const std::string& type, const std::string& action, const std::string& key,
                    const std::string& value, QByteArray js);
    // A whole reply as scripted for (type, action); "" for either matches any data request. An
    // exact ("stb", action) route replaces the handshake or the profile.
    void setRoute(const std::string& type, const std::string& action, FakeHttpServer::Route route);

    struct PagedList {
        std::vector<QByteArray> items;  // JSON texts of the entries
        int pageSize = 10;
        bool declareTotal = true;
        std::optional<long long> totalItems;  // declared in place of the item count
        bool bareList = false;                // a bare JSON list of the page's entries
        std::set<int> emptyPages;             // pages that come back without entries
        bool ignorePage = false;              // every request gets page 1
    };
    // Pages of a list ("p" from 1) for (type, action), optionally only for requests with key=value.
    void setPagedList(const std::string& type, const std::string& action, PagedList list, const std::string& key = {},
                      const std::string& value = {});
    // Entries {"id":"<prefix><i>","name":"Item <i>"} for i in [first, first + count).
    static std::vector<QByteArray> numberedItems(int count, const std::string& prefix = {}, int first = 1);

    // The next `count` data requests are refused this way.
    void refuseNext(int count, Refusal how = Refusal::http401);
    void refuseAlways(Refusal how = Refusal::http401);
    void stopRefusing();
    // Tokens issued so far are no longer accepted: data requests with them get 401.
    void expireTokens();
    // The next `count` requests of the action ("" for any, handshakes included) answer `status`
    // with an empty body.
    void failNext(const std::string& action, int count, int status);

    // Requests of the action ("" for any) wait until released (or the portal goes away).
    void hold(const std::string& action);
    // Lets the requests held so far go on; later ones are held again.
    void releaseHeld();
    // Holds nothing any more, and lets the held ones go on.
    void stopHolding();
    // The "p" of every held request, in arrival order.
    std::vector<int> heldPages() const;
    int heldCount() const;

    int count(const std::string& action) const;  // requests with that action
    int handshakes() const { return count("handshake"); }
    int profiles() const { return count("get_profile"); }
    int dataRequests() const;  // requests of any type but "stb"
    std::vector<Seen> requests() const;
    // The "p" of the requests of an action, in arrival order.
    std::vector<int> pagesRequested(const std::string& action) const;
    void clearRecord();

private:
    FakeHttpServer::Route answer(const FakeHttpServer::Request& request);
    FakeHttpServer::Route answerLocked(const Seen& seen, std::unique_lock<std::mutex>& lock);
    static FakeHttpServer::Route json(const QByteArray& body, int status = 200);
    static FakeHttpServer::Route envelope(const QByteArray& js);
    static FakeHttpServer::Route refusal(Refusal how);
    bool tokenValid(const std::string& authorization) const;
    std::string cookieMac(const std::string& cookie) const;

    FakeHttpServer http_;
    std::string endpointPath_;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool closing_ = false;
    std::string mac_ = kMac;
    QByteArray profile_ = R"({"id":"1","status":0})";
    bool profileIssuesToken_ = false;
    std::optional<FakeHttpServer::Route> handshakeRoute_;
    QByteArray accountInfo_ = "{}";
    std::map<std::string, QByteArray> data_;
    std::map<std::string, FakeHttpServer::Route> routes_;
    std::map<std::string, PagedList> lists_;
    int refuseCount_ = 0;
    bool refuseAlways_ = false;
    Refusal refusal_ = Refusal::http401;
    struct Failure {
        int count = 0;
        int status = 500;
    };
    std::map<std::string, Failure> failures_;
    std::set<std::string> holds_;
    std::vector<int> held_;
    int releaseEpoch_ = 0;
    int inFlight_ = 0;
    int nextToken_ = 0;
    std::set<std::string> validTokens_;
    std::vector<Seen> seen_;
};

}  // namespace oxlen::test
