/*
 * Answers portal requests from scripted state, through one handler on the fake server that matches
 * only the endpoint's path. The handler turns each request into a Seen, records it, and lets
 * answerLocked() choose the reply by a fixed order of precedence: failures, holds, handshake and
 * profile, refusals, the token check, then scripted content. The setters and the server's threads
 * share this state under mutex_, so a test can change the script while requests are running. Held
 * requests sleep on released_, which gives the mutex up meanwhile, until a release or the
 * destructor wakes them.
 */
#include "support/fake_stalker_portal.h"

#include <QUrl>

#include <algorithm>

namespace oxlen::test {

namespace {

std::string headerOf(const FakeHttpServer::Request& request, const std::string& name) {
    return request.header(name);
}

std::string paramOf(const std::multimap<std::string, std::string>& query, const std::string& key) {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// A missing, non-numeric or out-of-range "p" gives 0, so the record can tell "no page" from page
// 1; the paging code raises 0 to 1 itself.
int pageOf(const std::multimap<std::string, std::string>& query) {
    const std::string p = paramOf(query, "p");
    if (p.empty()) return 0;
    try {
        return std::stoi(p);
    } catch (...) {
        return 0;
    }
}

// The key format shared by data_, routes_ and lists_, such as "stb|handshake". An empty part is
// kept, so "|create_link" stands for that action under any type in the route lookup.
std::string keyOf(const std::string& type, const std::string& action) {
    return type + "|" + action;
}

}  // namespace

std::string FakeStalkerPortal::Seen::param(const std::string& key) const {
    return paramOf(query, key);
}

FakeStalkerPortal::FakeStalkerPortal(std::string endpointPath) : endpointPath_(std::move(endpointPath)) {
    http_.route(FakeHttpServer::Where{endpointPath_, {}},
                FakeHttpServer::Handler([this](const FakeHttpServer::Request& request) { return answer(request); }));
}

// Held requests wait on released_, not on the server, so they are woken before stop(). The stop is
// made here, while the mutex and the script still exist: http_ is declared first and would
// otherwise be destroyed after them.
FakeStalkerPortal::~FakeStalkerPortal() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    released_.notify_all();
    http_.stop();
}

QString FakeStalkerPortal::portal(const QString& path) const {
    return QString::fromStdString(http_.urlText(path.toStdString()));
}

QString FakeStalkerPortal::endpoint() const {
    return QString::fromStdString(http_.urlText(endpointPath_));
}

// The route keeps a pointer to this portal, so the portal must outlive its use on another server.
void FakeStalkerPortal::redirectToEndpoint(FakeHttpServer& server, const std::string& from) {
    server.route(FakeHttpServer::Where{from, {}}, [this](const FakeHttpServer::Request& request) {
        FakeHttpServer::Route moved;
        moved.status = 302;
        // The query is copied from the raw target with its "?", so its encoding is unchanged:
        // "/c?a=%20b" leads to the endpoint followed by "?a=%20b".
        const std::size_t query = request.target.find('?');
        moved.headers = {
            {"Location", endpoint().toStdString() + (query == std::string::npos ? "" : request.target.substr(query))}};
        return moved;
    });
}

void FakeStalkerPortal::setMac(const std::string& mac) {
    std::lock_guard lock(mutex_);
    mac_ = mac;
}

void FakeStalkerPortal::setProfile(QByteArray js) {
    std::lock_guard lock(mutex_);
    profile_ = std::move(js);
}

void FakeStalkerPortal::setProfileIssuesToken(bool on) {
    std::lock_guard lock(mutex_);
    profileIssuesToken_ = on;
}

void FakeStalkerPortal::setHandshakeRoute(std::optional<FakeHttpServer::Route> route) {
    std::lock_guard lock(mutex_);
    handshakeRoute_ = std::move(route);
}

void FakeStalkerPortal::setAccountInfo(QByteArray js) {
    std::lock_guard lock(mutex_);
    accountInfo_ = std::move(js);
}

void FakeStalkerPortal::setData(const std::string& type, const std::string& action, QByteArray js) {
    std::lock_guard lock(mutex_);
    data_[keyOf(type, action)] = std::move(js);
}

// The condition becomes a third part of the key: type "itv", action "list", key "genre" and value
// "5" give "itv|list|genre=5". answerLocked() tries such entries before the plain "itv|list".
void FakeStalkerPortal::setDataFor(const std::string& type, const std::string& action, const std::string& key,
                                   const std::string& value, QByteArray js) {
    std::lock_guard lock(mutex_);
    data_[keyOf(type, action) + "|" + key + "=" + value] = std::move(js);
}

void FakeStalkerPortal::setRoute(const std::string& type, const std::string& action, FakeHttpServer::Route route) {
    std::lock_guard lock(mutex_);
    routes_[keyOf(type, action)] = std::move(route);
}

void FakeStalkerPortal::setPagedList(const std::string& type, const std::string& action, PagedList list,
                                     const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    lists_[keyOf(type, action) + (key.empty() ? std::string() : "|" + key + "=" + value)] = std::move(list);
}

// With count 2, prefix "a" and first 5 the ids are "a5" and "a6", named "Item 5" and "Item 6". The
// prefix goes into the JSON unescaped, so it must hold no quotes or backslashes.
std::vector<QByteArray> FakeStalkerPortal::numberedItems(int count, const std::string& prefix, int first) {
    std::vector<QByteArray> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i);
        out.push_back(QByteArray::fromStdString(R"({"id":")" + prefix + n + R"(","name":"Item )" + n + R"("})"));
    }
    return out;
}

// Replaces what is left of an earlier count. The kind of refusal is shared with refuseAlways(), so
// the latest call of either sets it for both.
void FakeStalkerPortal::refuseNext(int count, Refusal how) {
    std::lock_guard lock(mutex_);
    refuseCount_ = count;
    refusal_ = how;
}

void FakeStalkerPortal::refuseAlways(Refusal how) {
    std::lock_guard lock(mutex_);
    refuseAlways_ = true;
    refusal_ = how;
}

void FakeStalkerPortal::stopRefusing() {
    std::lock_guard lock(mutex_);
    refuseAlways_ = false;
    refuseCount_ = 0;
}

// The token counter keeps running, so a token issued later never equals an expired one.
void FakeStalkerPortal::expireTokens() {
    std::lock_guard lock(mutex_);
    validTokens_.clear();
}

void FakeStalkerPortal::failNext(const std::string& action, int count, int status) {
    std::lock_guard lock(mutex_);
    failures_[action] = Failure{count, status};
}

void FakeStalkerPortal::hold(const std::string& action) {
    std::lock_guard lock(mutex_);
    holds_.insert(action);
}

// Raises the epoch that each held request compares with the one it began waiting in. The action
// stays in holds_, so requests arriving afterwards wait for the next release.
void FakeStalkerPortal::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        ++releaseEpoch_;
    }
    released_.notify_all();
}

// Clearing the holds and raising the epoch under one lock leaves no gap in which a new request
// could be held after the others were let go.
void FakeStalkerPortal::stopHolding() {
    {
        std::lock_guard lock(mutex_);
        holds_.clear();
        ++releaseEpoch_;
    }
    released_.notify_all();
}

std::vector<int> FakeStalkerPortal::heldPages() const {
    std::lock_guard lock(mutex_);
    return held_;
}

int FakeStalkerPortal::heldCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

int FakeStalkerPortal::count(const std::string& action) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return action.empty() || s.action == action; }));
}

int FakeStalkerPortal::dataRequests() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(seen_.begin(), seen_.end(), [](const Seen& s) { return s.isData(); }));
}

std::vector<FakeStalkerPortal::Seen> FakeStalkerPortal::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<int> FakeStalkerPortal::pagesRequested(const std::string& action) const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (const Seen& s : seen_)
        if (s.action == action) out.push_back(pageOf(s.query));
    return out;
}

// Also restarts the numbers in create_link's play tokens, which come from the size of this record.
void FakeStalkerPortal::clearRecord() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

FakeHttpServer::Route FakeStalkerPortal::json(const QByteArray& body, int status) {
    FakeHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.headers = {{"Content-Type", "text/javascript; charset=utf-8"}};
    return route;
}

FakeHttpServer::Route FakeStalkerPortal::envelope(const QByteArray& js) {
    return json("{\"js\":" + js + "}");
}

// Only http401 changes the status. The other kinds arrive as 200, so the client has to recognise
// them by their body.
FakeHttpServer::Route FakeStalkerPortal::refusal(Refusal how) {
    switch (how) {
        case Refusal::http401: return json({}, 401);
        case Refusal::authorizationFailed: return json("Authorization failed.");
        case Refusal::nullJs: return envelope("null");
        case Refusal::falseJs: return envelope("false");
        case Refusal::accessDenied: return json("Access denied.");
        case Refusal::unauthorizedRequest: return json("Unauthorized request.");
    }
    return json({}, 401);
}

// Reads validTokens_, so the caller must hold mutex_. The scheme has to be exactly "Bearer " with
// one space.
bool FakeStalkerPortal::tokenValid(const std::string& authorization) const {
    const std::string prefix = "Bearer ";
    if (authorization.rfind(prefix, 0) != 0) return false;
    return validTokens_.count(authorization.substr(prefix.size())) > 0;
}

// Takes the text after "mac=" up to the next ";" or the end, then decodes it. For "mac=00%3A1A;
// a=b" begin is 0 and end is 11, so the 7 characters "00%3A1A" are cut out and become "00:1A".
std::string FakeStalkerPortal::cookieMac(const std::string& cookie) const {
    const auto begin = cookie.find("mac=");
    if (begin == std::string::npos) return {};
    const auto end = cookie.find(';', begin);
    const std::string raw = cookie.substr(begin + 4, end == std::string::npos ? std::string::npos : end - begin - 4);
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(raw)).toStdString();
}

FakeHttpServer::Route FakeStalkerPortal::answer(const FakeHttpServer::Request& request) {
    Seen seen;
    seen.path = request.path;
    seen.target = request.target;
    seen.query = request.query;
    seen.type = paramOf(request.query, "type");
    seen.action = paramOf(request.query, "action");
    seen.cookie = headerOf(request, "Cookie");
    seen.authorization = headerOf(request, "Authorization");
    seen.referer = headerOf(request, "Referer");
    seen.userAgent = headerOf(request, "User-Agent");
    seen.xUserAgent = headerOf(request, "X-User-Agent");
    // Recorded before the reply is chosen, so failed, refused and still held requests show up in
    // the counts. The lock is passed on so that a hold can release it while waiting.
    std::unique_lock lock(mutex_);
    seen.inFlight = ++inFlight_;
    seen_.push_back(seen);
    FakeHttpServer::Route route = answerLocked(seen, lock);
    --inFlight_;
    return route;
}

// Expects the lock held and returns with it held. The order of the blocks is the precedence of the
// script, so moving one changes which setting wins.
FakeHttpServer::Route FakeStalkerPortal::answerLocked(const Seen& seen, std::unique_lock<std::mutex>& lock) {
    // A failure set for the action is used up before one set for "" (any action), and a request
    // consumes just one of them.
    for (const std::string& key : {seen.action, std::string()}) {
        auto it = failures_.find(key);
        if (it != failures_.end() && it->second.count > 0) {
            --it->second.count;
            return json({}, it->second.status);
        }
    }
    if (holds_.count(seen.action) || holds_.count(std::string())) {
        held_.push_back(pageOf(seen.query));
        // Remembers the epoch at arrival: a request held in epoch 3 goes on once it is 4, however
        // many releases follow. The rest of the script is read after the wait, so a token expired
        // meanwhile is no longer accepted.
        const int epoch = releaseEpoch_;
        released_.wait(lock, [&] { return closing_ || releaseEpoch_ != epoch; });
        // Several held requests may have the same page; removing the first equal number is enough,
        // since the entries are plain integers.
        held_.erase(std::find(held_.begin(), held_.end(), pageOf(seen.query)));
        if (closing_) return json({}, 503);
    }

    // Only an exact "stb" route counts here, ahead of any token check. Other "stb" actions without
    // a route fall through to the refusals and the token check below.
    if (auto it = routes_.find(keyOf(seen.type, seen.action)); it != routes_.end() && seen.type == "stb")
        return it->second;
    if (seen.type == "stb" && seen.action == "handshake") {
        // A scripted handshake reply goes out untouched: a token inside it is not added to
        // validTokens_.
        if (handshakeRoute_) return *handshakeRoute_;
        const std::string token = "tok-" + std::to_string(++nextToken_);
        validTokens_.insert(token);
        return envelope(QByteArray::fromStdString(R"({"token":")" + token + R"(","random":"f00d"})"));
    }
    if (seen.type == "stb" && seen.action == "get_profile") {
        if (!tokenValid(seen.authorization)) return json({}, 401);
        if (cookieMac(seen.cookie) != mac_) return envelope(R"({"id":null,"status":1})");
        QByteArray js = profile_;
        // The token is inserted just after the brace, with a comma only when members follow: "{}"
        // becomes {"token":"ptok-2"}, and {"id":"1"} becomes {"token":"ptok-2","id":"1"}. The
        // counter is shared with the handshake, whose own token stays accepted until
        // expireTokens().
        if (profileIssuesToken_ && js.startsWith('{')) {
            const std::string token = "ptok-" + std::to_string(++nextToken_);
            validTokens_.insert(token);
            js.insert(1, QByteArray::fromStdString(R"("token":")" + token + "\"" + (js.size() > 2 ? "," : "")));
        }
        return envelope(js);
    }

    // Comes before the token check, so a scripted refusal shows even when the token is bad. While
    // refuseAlways_ is on, the count is not used up.
    if (refuseAlways_ || refuseCount_ > 0) {
        if (!refuseAlways_) --refuseCount_;
        return refusal(refusal_);
    }
    if (!tokenValid(seen.authorization)) return json({}, 401);

    // From the most to the least specific: exact pair, type alone, action alone, anything. A route
    // found here hides lists and data for the same request.
    for (const std::string& key :
         {keyOf(seen.type, seen.action), keyOf(seen.type, ""), keyOf("", seen.action), keyOf("", "")}) {
        if (auto it = routes_.find(key); it != routes_.end()) return it->second;
    }

    // Looks for an entry whose extra condition the query meets, in key order, then for the plain
    // one, else gives null. A condition with an empty value also matches a request without that
    // parameter. The pointer leads into the map, so it is good only while the lock is held.
    auto findKeyed = [&](const auto& map) -> decltype(&map.begin()->second) {
        const std::string base = keyOf(seen.type, seen.action);
        for (const auto& [key, value] : map) {
            if (key.rfind(base + "|", 0) != 0) continue;
            const std::string condition = key.substr(base.size() + 1);
            const auto eq = condition.find('=');
            if (paramOf(seen.query, condition.substr(0, eq)) == condition.substr(eq + 1)) return &value;
        }
        const auto it = map.find(base);
        return it == map.end() ? nullptr : &it->second;
    };
    if (const PagedList* list = findKeyed(lists_)) {
        // With 25 items and a page size of 10, page 3 covers indexes 20 to 24. Page 4 would begin
        // at 30, is cut to 25 and comes back empty. Page 0 or a negative one reads as page 1.
        const int page = list->ignorePage ? 1 : std::max(1, pageOf(seen.query));
        const auto size = static_cast<std::size_t>(std::max(1, list->pageSize));
        const std::size_t begin = std::min(list->items.size(), (static_cast<std::size_t>(page) - 1) * size);
        const std::size_t end = list->emptyPages.count(page) ? begin : std::min(list->items.size(), begin + size);
        QByteArray entries = "[";
        for (std::size_t i = begin; i < end; ++i) {
            if (i > begin) entries += ',';
            entries += list->items[i];
        }
        entries += ']';
        if (list->bareList) return envelope(entries);
        QByteArray js = "{";
        if (list->declareTotal) {
            // A scripted total may disagree with the real number of items, which lets a test give
            // the client a wrong count.
            const long long total = list->totalItems.value_or(static_cast<long long>(list->items.size()));
            js += "\"total_items\":" + QByteArray::number(total) + ",";
        }
        js += "\"max_page_items\":" + QByteArray::number(list->pageSize) + ",\"data\":" + entries + "}";
        return envelope(js);
    }
    // Checked before the built-in replies below, so setData() can override account_info and
    // create_link.
    if (const QByteArray* js = findKeyed(data_)) return envelope(*js);
    if (seen.type == "account_info" && seen.action == "get_main_info") return envelope(accountInfo_);
    if (seen.action == "create_link") {
        // The stream address a portal hands out for the command: its own, with a play token.
        const QString cmd = QString::fromStdString(seen.param("cmd"));
        // Keeps the last space-separated word, dropping a player name in front; a command without
        // spaces is kept whole.
        const QString stream = cmd.section(u' ', -1);
        // The number is the size of the record, this request included: as the third one recorded,
        // "ffrt /ch/5" yields "ffrt /ch/5?play_token=pt-3".
        const QByteArray link = QStringLiteral("ffrt %1%2play_token=pt-%3")
                                    .arg(stream, stream.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?"))
                                    .arg(seen_.size())
                                    .toUtf8();
        return envelope(R"({"id":"1","cmd":")" + link + "\"}");
    }
    // An unscripted request with a valid token gets an empty list, not an error.
    return envelope("[]");
}

}  // namespace oxlen::test
