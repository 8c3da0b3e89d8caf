/*
 * Scripts a player API on top of an HTTP server. Replies are kept in two maps, one by action and
 * one by action plus a query value, and publishing turns them into routes whose handlers check the
 * credentials. A change to the maps reaches clients only once its action is published again, so
 * the setters and the fault methods edit first and publish last. Counts and recorded requests are
 * read back from the HTTP server.
 */
#include "support/fake_xtream_server.h"

#include <QFile>

#include <stdexcept>

namespace oxlen::test {

namespace {

using Where = FakeHttpServer::Where;

// The content type stays JSON whatever the body holds, so a garbled or plain "error" body is still
// announced as JSON.
FakeHttpServer::Route jsonRoute(const FakeXtreamServer::Reply& reply) {
    FakeHttpServer::Route route;
    route.status = reply.status;
    route.headers = {{"Content-Type", "application/json"}};
    route.body = reply.body;
    route.delay = reply.delay;
    route.stallHeaders = reply.stallHeaders;
    route.stallAfter = reply.stallAfter;
    route.declaredLength = reply.declaredLength;
    route.chunkedTransfer = reply.chunked;
    return route;
}

}  // namespace

FakeXtreamServer::FakeXtreamServer() {
    publishAll();
}

FakeXtreamServer::FakeXtreamServer(const std::string& certFile, const std::string& keyFile) : http_(certFile, keyFile) {
    publishAll();
}

QString FakeXtreamServer::server(const QString& path) const {
    // The path is appended as it stands, so it has to bring its own leading slash.
    return QString::fromStdString(http_.urlText("")) + path;
}

FakeHttpServer::Handler FakeXtreamServer::answer(std::optional<Reply> reply) const {
    // The default reply of an action without one; for the account request it is not accepted.
    FakeHttpServer::Route none = jsonRoute({});
    FakeHttpServer::Route refusedAccount = none;
    // Only the body differs from the default reply: a refused account still comes with status 200,
    // and the client has to read the refusal from the JSON.
    refusedAccount.body = R"({"user_info":{"auth":0}})";
    FakeHttpServer::Route given = reply ? jsonRoute(*reply) : none;
    return [username = username_, password = password_, none, refusedAccount,
            given](const FakeHttpServer::Request& request) {
        // Credentials are checked before the scripted reply, so a fault shows only to a request
        // with the right ones: a stalled get_series asked with a wrong password gets "[]" at once.
        if (request.param("username") == username && request.param("password") == password) return given;
        return request.param("action").empty() ? refusedAccount : none;
    };
}

void FakeXtreamServer::publish(const std::string& action) {
    if (const auto it = replies_.find(action); it != replies_.end())
        http_.route(Where{kPath, {{"action", action}}}, answer(it->second));
    if (const auto it = repliesFor_.find(action); it != repliesFor_.end()) {
        for (const auto& [query, reply] : it->second)
            http_.route(Where{kPath, {{"action", action}, {query.first, query.second}}}, answer(reply));
    }
}

void FakeXtreamServer::publishAll() {
    http_.route(Where{kPath, {}}, answer(std::nullopt));
    for (const auto& entry : replies_) publish(entry.first);
    // Publishing an action covers both maps, so only actions that have nothing but per-query
    // replies are left to do here.
    for (const auto& entry : repliesFor_)
        if (!replies_.count(entry.first)) publish(entry.first);
}

void FakeXtreamServer::setCredentials(const std::string& username, const std::string& password) {
    username_ = username;
    password_ = password;
    // Every handler holds the old credentials, so all routes have to be set again.
    publishAll();
}

QByteArray FakeXtreamServer::fixture(const QString& fileName) {
    QFile file(QStringLiteral(OXLEN_TEST_DATA_DIR "/xtream/") + fileName);
    // Throwing keeps a mistyped file name from passing as an empty body.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + fileName.toStdString());
    return file.readAll();
}

QByteArray FakeXtreamServer::jsonListOfSize(std::size_t bytes) {
    // ["xxxx…"] padded so that the total is exactly `bytes` when it can be.
    if (bytes < 4) return QByteArray("[]");
    QByteArray out("[\"");
    out.append(QByteArray(static_cast<qsizetype>(bytes - 4), 'x'));
    out.append("\"]");
    return out;
}

void FakeXtreamServer::useCatalogFixtures() {
    setFixture("", QStringLiteral("account.json"));
    setFixture("get_live_streams", QStringLiteral("live_streams.json"));
    setFixture("get_vod_streams", QStringLiteral("vod_streams.json"));
    setFixture("get_series", QStringLiteral("series.json"));
    setFixture("get_live_categories", QStringLiteral("live_categories.json"));
    setFixture("get_vod_categories", QStringLiteral("vod_categories.json"));
    setFixture("get_series_categories", QStringLiteral("series_categories.json"));
}

FakeXtreamServer::Reply& FakeXtreamServer::replyOf(const std::string& action) {
    // Creates a default reply (200, "[]") for an action not scripted yet, so a fault can be set on
    // it directly. The caller publishes after its edit.
    return replies_[action];
}

void FakeXtreamServer::setReply(const std::string& action, Reply reply) {
    replies_[action] = std::move(reply);
    publish(action);
}

void FakeXtreamServer::setReplyFor(const std::string& action, const std::string& key, const std::string& value,
                                   Reply reply) {
    // The same key and value replace the earlier reply; another value is added beside it.
    repliesFor_[action][{key, value}] = std::move(reply);
    publish(action);
}

void FakeXtreamServer::setBody(const std::string& action, QByteArray body, int status) {
    // Starting from a fresh reply drops any delay, stall or chunking set on the action before.
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    setReply(action, std::move(reply));
}

void FakeXtreamServer::setFixture(const std::string& action, const QString& fileName) {
    setBody(action, fixture(fileName));
}

// Like the other faults, this edits only the action's plain reply: per-query replies stay as they
// are, and an earlier delay still applies.
void FakeXtreamServer::fail(const std::string& action, int status) {
    Reply& reply = replyOf(action);
    reply.status = status;
    reply.body = "error";
    publish(action);
}

void FakeXtreamServer::stall(const std::string& action) {
    replyOf(action).stallHeaders = true;
    publish(action);
}

void FakeXtreamServer::stallBody(const std::string& action, std::size_t afterBytes) {
    replyOf(action).stallAfter = afterBytes;
    publish(action);
}

void FakeXtreamServer::oversize(const std::string& action, std::size_t bytes, bool declared) {
    Reply& reply = replyOf(action);
    reply.body = jsonListOfSize(bytes);
    // Set both ways, so a later call with a declared length also undoes chunking.
    reply.chunked = !declared;
    publish(action);
}

void FakeXtreamServer::garble(const std::string& action) {
    replyOf(action).body = "{\"user_info\": [1, 2";
    publish(action);
}

void FakeXtreamServer::delay(const std::string& action, std::chrono::milliseconds delay) {
    replyOf(action).delay = delay;
    publish(action);
}

int FakeXtreamServer::requestCount(const std::string& action) const {
    return http_.requestCount(Where{kPath, {{"action", action}}});
}

int FakeXtreamServer::totalRequests() const {
    return http_.requestCount(Where{kPath, {}});
}

std::vector<FakeXtreamServer::Request> FakeXtreamServer::requests() const {
    std::vector<Request> out;
    for (FakeHttpServer::Request& seen : http_.requests(Where{kPath, {}})) {
        Request r;
        // The base part is moved over first, so the action has to be read from r and no longer
        // from the emptied source.
        static_cast<FakeHttpServer::Request&>(r) = std::move(seen);
        r.action = r.param("action");
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<FakeXtreamServer::Request> FakeXtreamServer::requests(const std::string& action) const {
    std::vector<Request> out;
    // The list is a temporary copy, so moving entries out of it leaves the server's record intact.
    for (Request& r : requests())
        if (r.action == action) out.push_back(std::move(r));
    return out;
}

int FakeXtreamServer::maxInFlight() const {
    return http_.maxInFlight();
}

}  // namespace oxlen::test
