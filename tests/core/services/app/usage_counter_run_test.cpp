// A whole run of the controller as the entry drives it (start-up, foreground and background, the
// five-minute ticks, every feature marked where it is marked), with saved sources that hold
// accounts: what the usage statistics send, and what they store.

#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/usage_counter.h"
#include "core/services/library/extra_lists.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/sqlite_preferences_store.h"

#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "support/source_profiles.h"

#include <QNetworkProxy>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

// Every request the controller's client is asked for, handed on to the real client.
class RecordingClient final : public net::HttpClient {
public:
    explicit RecordingClient(net::HttpClient& real) : real_(real) {}
    net::HttpReply* get(const net::HttpRequest& request) override {
        seen.push_back("GET " + request.url.toString().toStdString());
        return real_.get(request);
    }
    net::HttpReply* post(const net::HttpRequest& request, const QByteArray& body,
                         const QByteArray& contentType) override {
        seen.push_back("POST " + request.url.toString().toStdString());
        return real_.post(request, body, contentType);
    }
    std::vector<std::string> seen;

private:
    net::HttpClient& real_;
};

// The on-disk preferences, with every key written to them.
class RecordingPreferences final : public PreferencesStore {
public:
    explicit RecordingPreferences(QString folder) : folder_(std::move(folder)) {}
    std::optional<PreferenceValue> value(const QString& key) const override { return real().value(key); }
    QStringList keys() const override { return real().keys(); }
    bool setValue(const QString& key, const PreferenceValue& value) override {
        written.append(key);
        return real().setValue(key, value);
    }
    bool remove(const QString& key) override { return real().remove(key); }
    bool discardReplacedValues() override { return real().discardReplacedValues(); }
    QStringList written;

private:
    PreferencesStore& real() const { return SqlitePreferencesStore::shared(folder_); }
    QString folder_;
};

// Everything the process sends over HTTP goes to `proxy` while this lives, whatever its host.
class ScopedProcessProxy {
public:
    explicit ScopedProcessProxy(quint16 port) : previous_(QNetworkProxy::applicationProxy()) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        const QByteArray address = "http://127.0.0.1:" + QByteArray::number(port);
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"}) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qputenv(name, address);
        }
    }
    ~ScopedProcessProxy() {
        QNetworkProxy::setApplicationProxy(previous_);
        for (const auto& [name, was, value] : saved_) {
            if (was)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ScopedProcessProxy(const ScopedProcessProxy&) = delete;
    ScopedProcessProxy& operator=(const ScopedProcessProxy&) = delete;

private:
    struct Saved {
        const char* name;
        bool was;
        QByteArray value;
    };
    QNetworkProxy previous_;
    std::vector<Saved> saved_;
};

const QString kServer = QStringLiteral("http://tv.secret-host.example:8080");
const QString kUser = QStringLiteral("alice.user");
const QString kPassword = QStringLiteral("hunter2pass");
const QString kM3uUrl = QStringLiteral("http://lists.private-host.example/get.php?username=bob.user&password=s3cretpw");
const QString kPortal = QStringLiteral("http://portal.stb-host.example/c/");
const QString kMac = QStringLiteral("00:1A:79:12:34:56");

PlaylistProfile profile(const QString& id, PlaylistType type, const QString& endpoint) {
    return test::profileOf(id, type, endpoint);
}

// One request of a client of its own, once the proxy has it.
void sendThrough(const test::FakeHttpServer& proxy, const char* address) {
    const int before = proxy.totalRequests();
    auto client = net::makeDefaultHttpClient();
    net::HttpReply* reply = client->get({QUrl(QString::fromLatin1(address))});
    ASSERT_TRUE(test::waitUntil([&] { return proxy.totalRequests() == before + 1; }));
    reply->abort();
    delete reply;
}

std::string onlineBody(bool watching) {
    return std::string(R"({"v":1,"type":"online","platform":"linux","watching":)") + (watching ? "true" : "false") +
           "}";
}

std::string featureBody(const char* key) {
    return std::string(R"({"v":1,"type":"feature","platform":"linux","feature":")") + key + "\"}";
}

// A controller over SQLite preferences on disk with three saved sources (an Xtream account, an
// M3U address with an account in its query, a portal with its MAC), the Xtream one active with a
// cached catalog; its client records every request.
class UsageCounterRun : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    ~UsageCounterRun() override { controller.reset(); }

    void make(const QUrl& usageService) {
        AppEnvironment env = environment();
        env.http = &recording;
        env.preferences = [this]() -> PreferencesStore& { return prefs; };
        env.usageService = usageService;
        controller = std::make_unique<AppCore>(&scheduler, crashReporting, env);
        LocalStore& store = controller->store();
        const PlaylistProfile stb = profile(QStringLiteral("stb1"), PlaylistType::stb, kPortal);
        const PlaylistProfile m3u = profile(QStringLiteral("m3u1"), PlaylistType::m3u,
                                            QStringLiteral("http://lists.private-host.example/get.php"));
        const PlaylistProfile xtream = profile(QStringLiteral("xt1"), PlaylistType::xtream, kServer);
        test::await(store.saveStbProfile(
            stb, [] { return true; }, kMac, kPortal));
        test::await(store.saveM3uEndpoint(m3u.id, kM3uUrl));
        test::await(store.saveProfile(
            xtream, [] { return true; }, kUser, kPassword));
        store.saveSourceRegistry({stb, m3u, xtream});
        const QString account = "/" + kUser + "/" + kPassword + "/";
        live = test::item(QStringLiteral("101"), MediaKind::live,
                          {.url = kServer + "/live" + account + "101.ts", .group = "Ulusal"});
        movie = test::item(QStringLiteral("movie_7"), MediaKind::movie,
                           {.url = kServer + "/movie" + account + "7.mp4", .group = "Ulusal"});
        series = test::item(QStringLiteral("series_3"), MediaKind::series, {.group = "Ulusal"});
        episode =
            test::item(QStringLiteral("episode_31"), MediaKind::episode,
                       {.url = kServer + "/series" + account + "31.mkv", .group = "Ulusal", .parentId = series->id()});
        test::await(store.saveCatalog(xtream.id, {live, movie, series, episode}, {kUser, kPassword}));
        prefs.written.clear();
    }

    // Waits until no usage event is in flight, so that moving time fires no request limit.
    void settle() {
        ASSERT_TRUE(test::waitUntil([this] {
            const UsageCounter* counter = controller->usageCounter();
            return !counter || (counter->isObserving() && counter->requestsInFlight() == 0);
        }));
    }

    // The run: start after the first frame, every feature used in the background, back to the
    // foreground with a player playing, and an hour of ticks.
    void runEverything() {
        const QFuture<void> started = controller->startAfterFirstFrame();
        test::await(started);
        ASSERT_TRUE(controller->state().initialized());
        ASSERT_EQ(controller->session().profile()->id, QStringLiteral("xt1"));
        ASSERT_TRUE(test::waitUntil([this] { return controller->catalogIndex().byId(live->id()) != nullptr; }));
        settle();

        test::await(lifecycle.tell(AppLifecycleState::paused));
        LibraryFacade& library = controller->library();
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(test::await(library.toggleWatchlist(*episode)), WatchlistToggle::added);
            ASSERT_EQ(test::await(library.toggleWatchlist(*episode)), WatchlistToggle::removed);
            const SavedList list = test::await(library.createExtraList("Akşam " + QString::number(round), movie));
            ASSERT_TRUE(test::await(library.addToExtraList(list.id, *live)));
            test::await(
                library.setCategoryLayout(MediaKind::live, {QStringLiteral("Ulusal")}, {QStringLiteral("Ulusal")}));
            // The screens, the player and the downloads mark theirs as they will.
            for (const UsageFeature feature :
                 {UsageFeature::download, UsageFeature::search, UsageFeature::subtitles, UsageFeature::pip,
                  UsageFeature::sleepTimer, UsageFeature::live, UsageFeature::movie, UsageFeature::series})
                UsageCounter::mark(feature);
            settle();
        }

        // A slot passes in the background; then a player plays and the window comes back. Each
        // step ends on a tick (1 s after a slot boundary), before its events' time limit.
        timers.advance(5min + 1s);
        settle();
        UsageCounter::setWatching(this, true);
        test::await(lifecycle.tell(AppLifecycleState::resumed));
        settle();
        for (int tick = 1; tick < 12; ++tick) {
            timers.advance(5min);
            settle();
        }
        UsageCounter::setWatching(this, false);
        test::await(lifecycle.tell(AppLifecycleState::detached));
        settle();
    }

    AutoRefreshScheduler scheduler{0, AutoRefreshScheduler::kDefaultRetryDelayMs, clock, timers};
    RecordingClient recording{*http};
    RecordingPreferences prefs{folders.support};
    MediaItemPtr live, movie, series, episode;
    std::unique_ptr<AppCore> controller;
};

TEST_F(UsageCounterRun, ABuildWithoutAUsageAddressSendsAndStoresNothing) {
    ASSERT_TRUE(builtInUsageServiceUrl().isEmpty());
    test::FakeHttpServer proxy;
    const ScopedProcessProxy route(proxy.port());
    // The proxy does see what the process sends, to any host.
    sendThrough(proxy, "http://probe.oxlen.test/before");

    make(QUrl());
    runEverything();
    EXPECT_EQ(controller->usageCounter(), nullptr);
    EXPECT_EQ(UsageCounter::running(), nullptr);

    // A last request through the proxy: whatever the run had sent would have come before it.
    sendThrough(proxy, "http://probe.oxlen.test/after");
    std::vector<std::string> proxied;
    for (const auto& r : proxy.requests()) proxied.push_back(r.method + " " + r.target);
    EXPECT_EQ(proxied,
              (std::vector<std::string>{"GET http://probe.oxlen.test/before", "GET http://probe.oxlen.test/after"}));
    EXPECT_EQ(recording.seen, std::vector<std::string>{});

    EXPECT_FALSE(prefs.written.isEmpty());  // the run did store (watch state, lists, layout)
    EXPECT_FALSE(prefs.written.contains(QStringLiteral("usage_counter_v1"))) << prefs.written.join(',').toStdString();
    controller.reset();
    const auto disk = SqlitePreferencesStore::open(folders.support + "/" + SqlitePreferencesStore::fileName());
    EXPECT_FALSE(disk->keys().contains(QStringLiteral("usage_counter_v1")));
}

TEST_F(UsageCounterRun, WithAnAddressTheRunSendsExactlyTheEventsAndNothingOfTheSources) {
    test::FakeHttpServer usage;
    usage.route("/v1/usage", 200, "{}");
    make(usage.url(QString()));
    runEverything();
    ASSERT_NE(controller->usageCounter(), nullptr);

    std::vector<std::string> bodies;
    for (const auto& r : usage.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/v1/usage");
        EXPECT_EQ(r.header("content-type"), "application/json");
        bodies.push_back(r.body);
    }
    std::vector<std::string> expected = {
        // The sources existed before the counter's first run: no first event is owed.
        R"({"v":1,"type":"open","platform":"linux","version":")" OXLEN_VERSION
        R"(","first":false,"firstMonth":true,"firstWeek":true,"installWeek":null,)"
        R"("sources":{"xtream":1,"m3u":1,"demo":false}})",
        onlineBody(false),
    };
    for (const char* key : {"download", "search", "watchlist", "custom_list", "subtitles", "pip", "sleep_timer",
                            "category_edit", "live", "movie", "series"})
        expected.push_back(featureBody(key));
    // The slot in the background sends none; the return and each later slot of the hour one.
    for (int slot = 0; slot < 12; ++slot) expected.push_back(onlineBody(true));
    std::sort(bodies.begin(), bodies.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bodies, expected);

    // Nothing else left through the controller's client.
    EXPECT_EQ(int(recording.seen.size()), usage.totalRequests());
    for (const std::string& seen : recording.seen) EXPECT_EQ(seen, "POST " + usage.urlText("/v1/usage"));

    controller.reset();
    const auto disk = SqlitePreferencesStore::open(folders.support + "/" + SqlitePreferencesStore::fileName());
    const std::optional<PreferenceValue> record = disk->value(QStringLiteral("usage_counter_v1"));
    ASSERT_TRUE(record);
    std::vector<std::string> sent = bodies;
    sent.push_back(std::get<QString>(*record).toStdString());
    for (const std::string& text : sent) {
        for (const QString& secret :
             {kUser, kPassword, kMac, QStringLiteral("00:1a:79"), QStringLiteral("bob.user"),
              QStringLiteral("s3cretpw"), QStringLiteral("secret-host"), QStringLiteral("private-host"),
              QStringLiteral("stb-host"), QStringLiteral("http"), QStringLiteral("xt1"), QStringLiteral("m3u1"),
              QStringLiteral("stb1"), QStringLiteral("Kaynak")})
            EXPECT_EQ(QString::fromStdString(text).indexOf(secret, 0, Qt::CaseInsensitive), -1)
                << secret.toStdString() << " in " << text;
    }
}

TEST_F(UsageCounterRun, TheCounterGoesWithTheControllerEvenWithEventsInFlight) {
    test::FakeHttpServer usage;
    test::FakeHttpServer::Route stalled;
    stalled.stallHeaders = true;
    usage.route("/v1/usage", stalled);
    make(usage.url(QString()));
    test::await(controller->startAfterFirstFrame());
    UsageCounter::mark(UsageFeature::search);
    ASSERT_TRUE(test::waitUntil([&] { return usage.totalRequests() == 3; }));
    ASSERT_EQ(controller->usageCounter()->requestsInFlight(), 3);

    controller.reset();
    EXPECT_EQ(UsageCounter::running(), nullptr);
    // Neither the lifecycle nor the timers reach the counter any more.
    EXPECT_EQ(lifecycle.observerCount(), 0);
    test::await(lifecycle.tell(AppLifecycleState::resumed));
    UsageCounter::mark(UsageFeature::live);
    timers.advance(1h);
    usage.stop();
    EXPECT_EQ(usage.totalRequests(), 3);
}

}  // namespace
