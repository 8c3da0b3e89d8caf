#include "support/fake_xtream_server.h"

#include <QFile>

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace oxlen::test {

std::string FakeXtreamServer::Request::param(const std::string& key) const {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

FakeXtreamServer::FakeXtreamServer() : server_(std::make_unique<httplib::Server>()) {
    // A client that goes away mid-body must not kill the test program.
    std::signal(SIGPIPE, SIG_IGN);
    server_->set_keep_alive_timeout(1);
    server_->set_keep_alive_max_count(1000);
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cannot bind a loopback port");
    port_ = static_cast<quint16>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would be lost, and the join would never return.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeXtreamServer::~FakeXtreamServer() { stop(); }

void FakeXtreamServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

QString FakeXtreamServer::server(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path;
}

void FakeXtreamServer::setCredentials(const std::string& username, const std::string& password) {
    std::lock_guard lock(mutex_);
    username_ = username;
    password_ = password;
}

QByteArray FakeXtreamServer::fixture(const QString& fileName) {
    QFile file(QStringLiteral(OXLEN_TEST_DATA_DIR "/xtream/") + fileName);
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

FakeXtreamServer::Reply& FakeXtreamServer::replyOf(const std::string& action) { return replies_[action]; }

void FakeXtreamServer::setReply(const std::string& action, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[action] = std::move(reply);
}

void FakeXtreamServer::setReplyFor(const std::string& action, const std::string& key, const std::string& value,
                                   Reply reply) {
    std::lock_guard lock(mutex_);
    repliesFor_[action][{key, value}] = std::move(reply);
}

void FakeXtreamServer::setBody(const std::string& action, QByteArray body, int status) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    setReply(action, std::move(reply));
}

void FakeXtreamServer::setFixture(const std::string& action, const QString& fileName) {
    setBody(action, fixture(fileName));
}

void FakeXtreamServer::fail(const std::string& action, int status) {
    std::lock_guard lock(mutex_);
    Reply& reply = replyOf(action);
    reply.status = status;
    reply.body = "error";
}

void FakeXtreamServer::stall(const std::string& action) {
    std::lock_guard lock(mutex_);
    replyOf(action).stallHeaders = true;
}

void FakeXtreamServer::stallBody(const std::string& action, std::size_t afterBytes) {
    std::lock_guard lock(mutex_);
    replyOf(action).stallAfter = afterBytes;
}

void FakeXtreamServer::oversize(const std::string& action, std::size_t bytes, bool declared) {
    std::lock_guard lock(mutex_);
    Reply& reply = replyOf(action);
    reply.body = jsonListOfSize(bytes);
    reply.chunked = !declared;
}

void FakeXtreamServer::garble(const std::string& action) {
    std::lock_guard lock(mutex_);
    replyOf(action).body = "{\"user_info\": [1, 2";
}

void FakeXtreamServer::delay(const std::string& action, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    replyOf(action).delay = delay;
}

int FakeXtreamServer::requestCount(const std::string& action) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.action == action; }));
}

int FakeXtreamServer::totalRequests() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

std::vector<FakeXtreamServer::Request> FakeXtreamServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeXtreamServer::Request> FakeXtreamServer::requests(const std::string& action) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const Request& r : requests_)
        if (r.action == action) out.push_back(r);
    return out;
}

int FakeXtreamServer::maxInFlight() const {
    std::lock_guard lock(mutex_);
    return maxInFlight_;
}

bool FakeXtreamServer::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

void FakeXtreamServer::pauseUntilStopped() {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_; });
}

void FakeXtreamServer::handle(const httplib::Request& request, httplib::Response& response) {
    // The library would compress bodies on its own for a client that accepts gzip; bodies here go
    // out exactly as scripted. The request object is the server's own, not a constant.
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");

    const std::string suffix = "/player_api.php";
    if (request.path.size() < suffix.size() ||
        request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }

    Reply reply;
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        Request seen;
        seen.action = request.has_param("action") ? request.get_param_value("action") : std::string();
        seen.path = request.path;
        seen.target = request.target;
        seen.query.insert(request.params.begin(), request.params.end());
        seen.started = std::chrono::steady_clock::now();
        seen.inFlightAtStart = ++inFlight_;
        maxInFlight_ = std::max(maxInFlight_, inFlight_);
        const bool accepted = seen.param("username") == username_ && seen.param("password") == password_;
        if (!accepted) {
            reply.body = seen.action.empty() ? QByteArray(R"({"user_info":{"auth":0}})") : QByteArray("[]");
        } else if (const auto matched = repliesFor_.find(seen.action); matched != repliesFor_.end() &&
                   std::any_of(matched->second.begin(), matched->second.end(), [&](const auto& entry) {
                       return seen.param(entry.first.first) == entry.first.second;
                   })) {
            for (const auto& [key, value] : matched->second)
                if (seen.param(key.first) == key.second) reply = value;
        } else if (const auto it = replies_.find(seen.action); it != replies_.end()) {
            reply = it->second;
        }
        index = requests_.size();
        requests_.push_back(std::move(seen));
    }
    auto release = [this, index] {
        std::lock_guard lock(mutex_);
        --inFlight_;
        requests_[index].answered = std::chrono::steady_clock::now();
    };

    if (reply.stallHeaders) {
        pauseUntilStopped();
        release();
        response.status = 503;
        return;
    }
    if (reply.delay.count() > 0 && pause(reply.delay)) {
        release();
        response.status = 503;
        return;
    }
    release();

    response.status = reply.status;
    // 1xx, 204 and 304 replies carry no body; one would corrupt the next reply on the connection.
    if ((reply.status >= 100 && reply.status < 200) || reply.status == 204 || reply.status == 304) return;
    const std::string contentType = "application/json";
    if (!reply.stallAfter && !reply.declaredLength && !reply.chunked) {
        response.set_content(reply.body.toStdString(), contentType);
        return;
    }
    const auto data = std::make_shared<std::string>(reply.body.toStdString());
    const std::size_t available = std::min(data->size(), reply.stallAfter.value_or(data->size()));
    const bool stall = reply.stallAfter.has_value();
    auto next = [this, data, available, stall](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= available) {
            if (stall) pauseUntilStopped();
            return false;
        }
        const std::size_t n = std::min<std::size_t>(available - offset, 16384);
        return sink.write(data->data() + offset, n);
    };
    if (reply.chunked) {
        response.set_chunked_content_provider(contentType,
                                              [next, available, stall](std::size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= available && !stall) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  return next(offset, sink);
                                              });
    } else {
        response.set_content_provider(reply.declaredLength.value_or(data->size()), contentType,
                                      [next](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return next(offset, sink);
                                      });
    }
}

}  // namespace oxlen::test
