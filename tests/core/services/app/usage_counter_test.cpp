/*
 * Drives UsageCounter through a real HTTP client against a loopback server and compares the exact
 * JSON bodies that arrive with the record left in the preferences. An event is posted when a
 * start, a tick, a return to the foreground or a mark finds it due, and a successful answer writes
 * its day or slot into the record, which stops a repeat. Time moves by hand, so ticks and time
 * limits fire when a test says so. Most tests start a counter, wait until it observes and has
 * nothing in flight, and then read the bodies and the record. The last tests cover addresses,
 * refused saves and feature keys without the fixture.
 */
#include "core/services/app/usage_counter.h"

#include "core/net/http_client.h"
#include "core/services/app/demo_source.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/preferences_store.h"
#include "support/demo_host.h"
#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/manual_time.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"

#include <QJsonDocument>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

// The result doesn't depend on the process's time zone, so it stays right inside tests that change
// TZ.
std::int64_t utcMs(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// The process's time zone for one test.
class ScopedTimeZone {
public:
    // Both members read the environment before the body overwrites it. The flag is needed because
    // qgetenv gives an empty array for an unset variable as well as for an empty one.
    explicit ScopedTimeZone(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it read earlier, so a changed TZ needs this call to take
        // effect.
        tzset();
    }
    // Puts back the exact earlier state, including a variable that was not set at all, so later
    // tests in the process keep their own zone.
    ~ScopedTimeZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

// The static number gives each profile built in this process its own id, such as p1 and then p2.
// The name repeats the id, so a search for the id covers the name too.
PlaylistProfile profile(PlaylistType type, const QString& endpoint) {
    static int n = 0;
    PlaylistProfile p;
    p.id = QStringLiteral("p%1").arg(++n);
    p.name = p.id;
    p.type = type;
    p.endpoint = endpoint;
    return p;
}

// A future that has already finished, for tests in which the initialisation holds nothing back.
// The future shares the promise's state, so it stays valid after the local promise is gone.
QFuture<void> ready() {
    QPromise<void> done;
    done.start();
    done.finish();
    return done.future();
}

// A counter over real HTTP to a loopback usage service, SQLite preferences in a temporary
// folder, and time moved by hand (Tuesday 12 March 2024, 10:02:30 UTC to begin with).
class UsageCounterTest : public ::testing::Test {
protected:
    UsageCounterTest()
        : store(LocalStore::sqlitePreferencesIn(dir.filePath(QStringLiteral("prefs"))), keyring,
                StoreFolders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))}) {
        clock.set(utcMs(2024, 3, 12, 10, 2, 30));
        // The handler reads status and stall at each request, so a test changes the answer between
        // two sends without setting up the route again.
        server.route({"/v1/usage", {}}, [this](const test::FakeHttpServer::Request&) {
            test::FakeHttpServer::Route route;
            route.status = status.load();
            route.stallHeaders = stall.load();
            // The redirect points back at this server under another path, so a client that
            // followed it would show up in that path's request count.
            if (route.status >= 300 && route.status < 400) route.headers = {{"Location", server.urlText("/elsewhere")}};
            route.body = "{}";
            return route;
        });
    }

    // The callbacks capture the fixture and read its fields when they are called, so a test can
    // change the version, profiles or lifecycle state after the counter is made. The counter must
    // therefore not outlive the fixture.
    std::unique_ptr<UsageCounter> makeCounter() {
        UsageCounter::Setup setup;
        setup.serviceUrl = server.url(QString());
        setup.appVersion = [this] { return version; };
        setup.sources = [this] {
            if (sourcesFail) throw std::runtime_error("no profiles");
            return profiles;
        };
        setup.lifecycleState = [this] { return lifecycle; };
        return std::make_unique<UsageCounter>(setup, *http, store, clock, timers);
    }

    // Makes and starts a counter, and waits for what its start sent.
    void startCounter() {
        // Tests that restart reset the old counter first. Without that, this assignment would
        // build the new counter while the old one still existed.
        counter = makeCounter();
        counter->start(ready());
        // The wait for observing has to come before settle(): until the start has been handled,
        // nothing may be in flight simply because nothing has been sent yet.
        ASSERT_TRUE(test::waitUntil([this] { return counter->isObserving(); }));
        settle();
    }

    // Runs the event loop until no event is in flight (and the server has seen it).
    void settle() {
        // A missing counter counts as settled. Tests read the record straight after this, so they
        // rely on a delivered event being saved by the time the number in flight reaches zero.
        ASSERT_TRUE(test::waitUntil([this] { return !counter || counter->requestsInFlight() == 0; }));
    }

    // Holds the bodies the server received in order of arrival, including those it answered with
    // an error, so a retry shows up as a second entry.
    std::vector<std::string> bodies() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.body);
        return out;
    }
    std::vector<std::string> bodiesOfType(const std::string& type) const {
        std::vector<std::string> out;
        // Matches the compact text with no space after the colon, so a change in how the JSON is
        // written would make this find nothing.
        for (const auto& body : bodies())
            if (body.find("\"type\":\"" + type + "\"") != std::string::npos) out.push_back(body);
        return out;
    }
    // An absent record becomes an empty object, so a contains() check is false both when nothing
    // was stored and when just that key is missing.
    QJsonObject record() { return store.loadUsageCounter().value_or(QJsonObject()); }
    // Opens the same folder as the fixture's store, which lets a test plant or read the raw stored
    // text without going through LocalStore.
    PreferencesStore& prefs() { return LocalStore::sqlitePreferencesIn(dir.filePath(QStringLiteral("prefs")))(); }

    // The expected bodies are whole strings, so they pin the order of the keys and the absence of
    // extra fields as well as the values.
    static std::string online(bool watching) {
        return std::string(R"({"v":1,"type":"online","platform":"linux","watching":)") + (watching ? "true" : "false") +
               "}";
    }
    static std::string feature(const std::string& key) {
        return R"({"v":1,"type":"feature","platform":"linux","feature":")" + key + "\"}";
    }

    // The order of these members matters. The folder and keyring must exist before the store that
    // is built from them, and the counter comes last so that it is destroyed first, while the
    // client, store, clock and timers it was given still exist.
    QTemporaryDir dir;
    test::MemorySecureStore keyring;
    LocalStore store;
    test::FakeHttpServer server;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    test::ManualClock clock;
    // Takes the address of the clock, so it must be declared after it. Firing or advancing timers
    // moves that same clock.
    test::ManualTimers timers{&clock};
    std::atomic<int> status{200};
    std::atomic<bool> stall{false};
    QString version = QStringLiteral("1.4.2");
    QList<PlaylistProfile> profiles;
    bool sourcesFail = false;
    // Empty means that no lifecycle state is known, which a starting counter treats as being in
    // the foreground.
    std::optional<AppLifecycleState> lifecycle;
    std::unique_ptr<UsageCounter> counter;
};

// In the first case 08:00 on Monday 18 March in Tokyo is 23:00 UTC on Sunday the 17th, so the week
// key is still Monday the 11th. One hour later both keys become the 18th. 21:00 on 31 December in
// New York is 02:00 UTC on 1 January 2025, a Wednesday, whose week began on Monday 30 December
// 2024.
TEST(UsageCounterKeys, AreTheUtcDayMonthMondayAndSlot) {
    struct Case {
        const char* zone;
        QDateTime local;
        const char* day;
        const char* month;
        const char* week;
    };
    // Local times whose UTC date differs from the local one, across a month and a year.
    const Case cases[] = {
        {"Asia/Tokyo", QDateTime(QDate(2024, 3, 18), QTime(8, 0)), "2024-03-17", "2024-03", "2024-03-11"},
        {"Asia/Tokyo", QDateTime(QDate(2024, 3, 18), QTime(9, 0)), "2024-03-18", "2024-03", "2024-03-18"},
        {"America/New_York", QDateTime(QDate(2024, 12, 31), QTime(21, 0)), "2025-01-01", "2025-01", "2024-12-30"},
        {"UTC", QDateTime(QDate(2024, 3, 1), QTime(0, 0)), "2024-03-01", "2024-03", "2024-02-26"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        // The times in the table were built before the zone was switched. Building them again here
        // from date and time makes them local to the case's zone.
        const QDateTime time(c.local.date(), c.local.time(), Qt::LocalTime);
        EXPECT_EQ(UsageCounter::dayKey(time), QLatin1String(c.day));
        EXPECT_EQ(UsageCounter::monthKey(time), QLatin1String(c.month));
        EXPECT_EQ(UsageCounter::weekKey(time), QLatin1String(c.week));
    }
    // A slot is 300000 ms, or five minutes, counted from the epoch. 299999 is the last millisecond
    // of slot 0 and 300000 the first of slot 1.
    EXPECT_EQ(UsageCounter::slotOf(0), 0);
    EXPECT_EQ(UsageCounter::slotOf(299999), 0);
    EXPECT_EQ(UsageCounter::slotOf(300000), 1);
    // 10:02:30 lies in the slot that began at 10:00, number 5700792.
    EXPECT_EQ(UsageCounter::slotOf(utcMs(2024, 3, 12, 10, 2, 30)), utcMs(2024, 3, 12, 10, 0) / 300000);
}

TEST(UsageCounterKeys, VersionsAreThreeShortNumbers) {
    // Surrounding white space is trimmed, and each of the three parts has at most three digits, so
    // 123 passes and 1000 does not. A build suffix, a leading letter, or two or four parts give no
    // value, shown here as nullptr.
    const std::pair<const char*, const char*> cases[] = {
        {"1.4.2", "1.4.2"},   {" 10.0.123\n", "10.0.123"}, {"1.1.1+52", nullptr}, {"1.2", nullptr},
        {"1.2.3.4", nullptr}, {"1000.0.0", nullptr},       {"v1.2.3", nullptr},   {"", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto got = UsageCounter::normalizeVersion(QString::fromUtf8(text));
        if (expected)
            EXPECT_EQ(got, QString::fromUtf8(expected));
        else
            EXPECT_FALSE(got);
    }
    // A check by Unicode digit class would let these through, but the version must be made of
    // ASCII digits.
    EXPECT_FALSE(UsageCounter::normalizeVersion(QStringLiteral("\u0661.\u0662.\u0663")));  // Arabic-Indic digits
}

TEST_F(UsageCounterTest, AFreshInstallationSendsItsFirstOpenThenAPlainOneTheNextDay) {
    startCounter();
    // 12 March 2024 is a Tuesday, so the install week is named by Monday the 11th.
    EXPECT_EQ(bodiesOfType("open"),
              std::vector<std::string>{
                  R"({"v":1,"type":"open","platform":"linux","version":"1.4.2","first":true,"firstMonth":true,)"
                  R"("firstWeek":true,"installWeek":"2024-03-11","sources":{"xtream":0,"m3u":0,"demo":false}})"});
    EXPECT_EQ(bodiesOfType("online"), std::vector<std::string>{online(false)});
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/v1/usage");
        EXPECT_EQ(r.header("content-type"), "application/json");
    }
    const QJsonObject stored = record();
    EXPECT_EQ(stored.value("v"), 1);
    EXPECT_EQ(stored.value("installWeek"), "2024-03-11");
    EXPECT_EQ(stored.value("firstSent"), true);
    EXPECT_EQ(stored.value("openDay"), "2024-03-12");
    EXPECT_EQ(stored.value("openMonth"), "2024-03");
    EXPECT_EQ(stored.value("openWeek"), "2024-03-11");
    // JSON numbers are doubles, so the slot is compared as one. A number of this size is held
    // exactly.
    EXPECT_EQ(stored.value("onlineSlot"), double(UsageCounter::slotOf(clock.nowMs())));

    // A restart the same day repeats nothing.
    counter.reset();
    // The clock has not moved, so the stored day and slot both still match and the second start
    // owes nothing.
    const int before = server.totalRequests();
    startCounter();
    EXPECT_EQ(server.totalRequests(), before);

    // The next day, same week: the tick that falls due there.
    clock.set(utcMs(2024, 3, 13, 9, 0));
    ASSERT_TRUE(timers.fireNext());
    settle();
    const auto opens = bodiesOfType("open");
    ASSERT_EQ(opens.size(), 2u);
    // The 13th is in the same month and week as the first open, so both flags are false. The body
    // also leaves out installWeek, which the first open carried.
    EXPECT_EQ(opens[1], R"({"v":1,"type":"open","platform":"linux","version":"1.4.2","first":false,)"
                        R"("firstMonth":false,"firstWeek":false,"sources":{"xtream":0,"m3u":0,"demo":false}})");
    EXPECT_EQ(record().value("openDay"), "2024-03-13");
}

TEST_F(UsageCounterTest, AnExistingInstallationOwesNoFirstEvent) {
    // A setting, profile, source or watchlist key left in the preferences shows that the
    // application ran before. The migration version alone does not, so that case still counts as a
    // fresh installation.
    const std::pair<const char*, bool> cases[] = {
        {"theme_mode", true},
        {"profiles_v1", true},
        {"src_42_categories", true},
        {"watchlist_42", true},
        {"legacy_migrations_version", false},
    };
    for (const auto& [key, existing] : cases) {
        SCOPED_TRACE(key);
        // Each case gets its own folder, because the record and key of an earlier case would
        // otherwise make the next one look like an existing installation.
        QTemporaryDir folder;
        LocalStore own(LocalStore::sqlitePreferencesIn(folder.filePath(QStringLiteral("prefs"))), keyring,
                       StoreFolders{folder.filePath(QStringLiteral("s")), folder.filePath(QStringLiteral("c"))});
        ASSERT_TRUE(LocalStore::sqlitePreferencesIn(folder.filePath(QStringLiteral("prefs")))().setValue(
            QString::fromUtf8(key), QStringLiteral("x")));
        // Sources and lifecycle state are left unset here: the event then reports zero sources,
        // and the counter starts in the foreground.
        UsageCounter::Setup setup;
        setup.serviceUrl = server.url(QString());
        setup.appVersion = [] { return QStringLiteral("1.4.2"); };
        UsageCounter ownCounter(setup, *http, own, clock, timers);
        ownCounter.start(ready());
        ASSERT_TRUE(test::waitUntil([&] { return ownCounter.isObserving() && ownCounter.requestsInFlight() == 0; }));
        // The server is shared by the cases and its requests add up, so the last open is the one
        // to compare.
        const auto opens = bodiesOfType("open");
        ASSERT_FALSE(opens.empty());
        // An existing installation has no known install week, so it sends null and never claims a
        // first open, though the month and week still count as first.
        const std::string expected =
            existing ? R"({"v":1,"type":"open","platform":"linux","version":"1.4.2","first":false,"firstMonth":true,)"
                       R"("firstWeek":true,"installWeek":null,"sources":{"xtream":0,"m3u":0,"demo":false}})"
                     : R"({"v":1,"type":"open","platform":"linux","version":"1.4.2","first":true,"firstMonth":true,)"
                       R"("firstWeek":true,"installWeek":"2024-03-11","sources":{"xtream":0,"m3u":0,"demo":false}})";
        EXPECT_EQ(opens.back(), expected);
    }
}

TEST_F(UsageCounterTest, AnInvalidVersionSendsNoOpenEventButTheOthers) {
    version = QStringLiteral("1.1.1+52");
    startCounter();
    UsageCounter::mark(UsageFeature::download);
    settle();
    // An unusable version holds back just the event that carries it. The online and feature events
    // have no version field and go out as usual.
    EXPECT_EQ(bodies(), (std::vector<std::string>{online(false), feature("download")}));
    // Not asked again in this run, even when a later tick is due.
    version = QStringLiteral("1.4.2");
    clock.set(utcMs(2024, 3, 13, 9, 0));
    ASSERT_TRUE(timers.fireNext());
    settle();
    EXPECT_TRUE(bodiesOfType("open").empty());
    EXPECT_FALSE(record().contains("openDay"));
}

TEST_F(UsageCounterTest, SourcesAreCountedCappedAndTheDemoOnlyFlagged) {
    const test::ScopedDemoHost demoHost;
    const QString demo = demoSourceUrl();
    struct Case {
        QList<PlaylistProfile> profiles;
        bool fail;
        const char* sources;
    };
    // Case one has three xtream profiles, one demo list that sets the flag without being counted
    // as m3u, and two stb profiles that appear nowhere. Case two caps 7 and 6 at 5 each. In case
    // three the demo address with a query added is an ordinary m3u list. In case four the callback
    // throws, and the open still goes out with zeros.
    const Case cases[] = {
        {{profile(PlaylistType::xtream, "http://a.example"), profile(PlaylistType::xtream, "http://b.example"),
          profile(PlaylistType::xtream, "http://c.example"), profile(PlaylistType::m3u, demo),
          profile(PlaylistType::stb, "http://p.example/c/"), profile(PlaylistType::stb, "http://q.example/c/")},
         false,
         R"({"xtream":3,"m3u":0,"demo":true})"},
        {QList<PlaylistProfile>(7, profile(PlaylistType::m3u, "http://list.example/a.m3u")) +
             QList<PlaylistProfile>(6, profile(PlaylistType::xtream, "http://x.example")),
         false, R"({"xtream":5,"m3u":5,"demo":false})"},
        {{profile(PlaylistType::m3u, demo + "?x=1"), profile(PlaylistType::m3u, "local-file")},
         false,
         R"({"xtream":0,"m3u":2,"demo":false})"},
        {{profile(PlaylistType::xtream, "http://a.example")}, true, R"({"xtream":0,"m3u":0,"demo":false})"},
    };
    // The four cases run on 12 to 15 March. On a repeated day the stored openDay would suppress
    // the open event under test.
    int day = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sources);
        profiles = c.profiles;
        sourcesFail = c.fail;
        // Each case opens on a new day.
        clock.set(utcMs(2024, 3, day++, 10, 2, 30));
        counter.reset();
        startCounter();
        const auto opens = bodiesOfType("open");
        ASSERT_FALSE(opens.empty());
        // The added brace closes the whole event, so the sources must match completely and be its
        // last field.
        EXPECT_NE(opens.back().find(std::string("\"sources\":") + c.sources + "}"), std::string::npos) << opens.back();
    }
}

TEST_F(UsageCounterTest, NoEventNamesTheSourcesOrTheirAccounts) {
    profiles = {profile(PlaylistType::xtream, "http://tv.secret-host.example:8080"),
                profile(PlaylistType::m3u, "http://lists.example/get.php?username=alice&password=hunter2"),
                profile(PlaylistType::stb, "http://portal.example/c/")};
    startCounter();
    UsageCounter::setWatching(this, true);
    for (const auto feature :
         {UsageFeature::download, UsageFeature::search, UsageFeature::watchlist, UsageFeature::customList,
          UsageFeature::subtitles, UsageFeature::pip, UsageFeature::sleepTimer, UsageFeature::categoryEdit,
          UsageFeature::live, UsageFeature::movie, UsageFeature::series})
        UsageCounter::mark(feature);
    settle();
    UsageCounter::setWatching(this, false);
    // Eleven features plus one open and one online event make 13. Starting to watch sends nothing
    // by itself.
    ASSERT_EQ(server.totalRequests(), 13);
    for (const auto& r : server.requests()) {
        for (const char* secret : {"secret-host", "alice", "hunter2", "portal", "lists.example", "00:1A"})
            EXPECT_EQ(r.body.find(secret), std::string::npos) << r.body;
        // The quotes make a short id such as p1 match as a whole JSON string and not as part of a
        // longer one.
        for (const PlaylistProfile& p : std::as_const(profiles))
            EXPECT_EQ(r.body.find('"' + p.id.toStdString() + '"'), std::string::npos) << r.body;
        EXPECT_EQ(r.target, "/v1/usage");
        // The body is exactly its JSON object.
        EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).isObject());
    }
}

TEST_F(UsageCounterTest, OneOnlineEventPerSlotAndAFailureWaitsForALaterTick) {
    status = 500;
    startCounter();
    ASSERT_EQ(bodiesOfType("online").size(), 1u);
    // A failed event leaves no mark in the record, and this missing mark is what makes the next
    // tick try it again.
    EXPECT_FALSE(record().contains("onlineSlot"));
    EXPECT_FALSE(record().contains("openDay"));

    // The next regular tick, 10:05:01, is in the next slot: both are tried again.
    status = 200;
    ASSERT_TRUE(timers.fireNext());
    EXPECT_EQ(clock.nowMs(), utcMs(2024, 3, 12, 10, 5, 1));
    settle();
    EXPECT_EQ(bodiesOfType("online").size(), 2u);
    EXPECT_EQ(bodiesOfType("open").size(), 2u);
    EXPECT_EQ(record().value("onlineSlot"), double(UsageCounter::slotOf(clock.nowMs())));

    // Back to the foreground twice within the slot: nothing more.
    for (int i = 0; i < 2; ++i) {
        counter->didChangeAppLifecycleState(AppLifecycleState::paused);
        clock.advance(1min);
        counter->didChangeAppLifecycleState(AppLifecycleState::resumed);
        settle();
    }
    EXPECT_EQ(bodiesOfType("online").size(), 2u);
    EXPECT_EQ(server.totalRequests(), 4);
}

TEST_F(UsageCounterTest, RepliesOtherThanSuccessWithinTenSecondsAreNotDelivered) {
    // Each code gets a new counter that tries the open and the online event once, since the run
    // before stored neither. Four codes therefore make 8 requests.
    for (const int code : {302, 404, 199, 500}) {
        SCOPED_TRACE(code);
        status = code;
        counter.reset();
        startCounter();
        EXPECT_FALSE(record().contains("onlineSlot"));
        EXPECT_FALSE(record().contains("openDay"));
    }
    EXPECT_EQ(server.totalRequests(), 8);
    EXPECT_EQ(server.requestCount("/elsewhere"), 0);  // the redirect was not followed

    // No response at all: still waiting just before the limit, given up at it.
    status = 200;
    stall = true;
    counter.reset();
    // startCounter() can't be used here, because it waits for requests that will not end until the
    // timers are moved. The 8 earlier requests plus these two make 10.
    counter = makeCounter();
    counter->start(ready());
    ASSERT_TRUE(test::waitUntil([&] { return server.totalRequests() == 10; }));
    EXPECT_EQ(counter->requestsInFlight(), 2);
    // The limit falls at exactly 10000 ms. The clock only reaches 10:02:40 by then, well before
    // the tick at 10:05:01, so no new event disturbs the count.
    timers.advance(9999ms);
    EXPECT_EQ(counter->requestsInFlight(), 2);
    timers.advance(1ms);
    EXPECT_EQ(counter->requestsInFlight(), 0);
    EXPECT_FALSE(record().contains("openDay"));
    EXPECT_FALSE(record().contains("onlineSlot"));
}

TEST_F(UsageCounterTest, AFeatureIsSentOncePerUtcDay) {
    ScopedTimeZone zone("Asia/Tokyo");
    startCounter();
    const int before = server.totalRequests();
    // The first two marks come without a wait between them, so the second meets a request still in
    // flight. The third comes after delivery and meets the stored day. Neither may send again.
    for (int i = 0; i < 3; ++i) {
        UsageCounter::mark(UsageFeature::search);
        if (i == 1) settle();
    }
    settle();
    EXPECT_EQ(server.totalRequests(), before + 1);
    EXPECT_EQ(bodiesOfType("feature"), std::vector<std::string>{feature("search")});
    EXPECT_EQ(record().value("features").toObject().value("search"), "2024-03-12");

    // 23:59 UTC is the next local day in Tokyo, still the same UTC day.
    clock.set(utcMs(2024, 3, 12, 23, 59));
    UsageCounter::mark(UsageFeature::search);
    settle();
    EXPECT_EQ(bodiesOfType("feature").size(), 1u);

    clock.set(utcMs(2024, 3, 13, 0, 1));
    UsageCounter::mark(UsageFeature::search);
    UsageCounter::mark(UsageFeature::sleepTimer);
    UsageCounter::mark(UsageFeature::customList);
    settle();
    auto sent = bodiesOfType("feature");
    // Requests sent together may arrive in a different order, so the second day's three are sorted
    // by text. The first entry is left out of the sort because it belongs to the day before.
    std::sort(sent.begin() + 1, sent.end());  // the three went out together
    EXPECT_EQ(sent, (std::vector<std::string>{feature("search"), feature("custom_list"), feature("search"),
                                              feature("sleep_timer")}));
}

TEST_F(UsageCounterTest, AFailedFeatureIsTriedAgainAtItsNextUse) {
    startCounter();
    // Set after the start, so the open and online events succeed and just the feature meets the
    // error.
    status = 503;
    UsageCounter::mark(UsageFeature::watchlist);
    settle();
    status = 200;
    // The failure stored no day and no longer counts as in flight, so the same feature goes out
    // again on the same day.
    UsageCounter::mark(UsageFeature::watchlist);
    settle();
    EXPECT_EQ(bodiesOfType("feature").size(), 2u);
    EXPECT_EQ(record().value("features").toObject().value("watchlist"), "2024-03-12");
}

TEST_F(UsageCounterTest, InTheBackgroundOnlyFeaturesAreSent) {
    lifecycle = AppLifecycleState::paused;
    startCounter();
    EXPECT_FALSE(counter->inForeground());
    // No tick is armed in the background, which is why the open and online events stay unsent
    // while a marked feature still goes out.
    EXPECT_EQ(timers.armedCount(), 0);
    UsageCounter::mark(UsageFeature::live);
    settle();
    EXPECT_EQ(bodies(), std::vector<std::string>{feature("live")});

    counter->didChangeAppLifecycleState(AppLifecycleState::inactive);  // changes nothing
    EXPECT_FALSE(counter->inForeground());
    counter->didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    // Coming to the foreground sends the open and online events that were held back, which with
    // the live feature makes 3. The one armed timer is the next tick.
    EXPECT_EQ(server.totalRequests(), 3);
    EXPECT_EQ(timers.armedCount(), 1);
    // The clock stands still in this loop, so each resume finds the day and slot already sent and
    // merely arms the tick that the following state must cancel.
    for (const auto state : {AppLifecycleState::hidden, AppLifecycleState::detached, AppLifecycleState::paused}) {
        counter->didChangeAppLifecycleState(AppLifecycleState::resumed);
        counter->didChangeAppLifecycleState(state);
        EXPECT_FALSE(counter->inForeground());
        EXPECT_EQ(timers.armedCount(), 0);
    }
    // An hour crosses twelve slot boundaries, so a tick left armed by mistake would show here.
    EXPECT_EQ(timers.advance(1h), 0);
    settle();
    EXPECT_EQ(server.totalRequests(), 3);
}

// At a start, an unknown or inactive state counts as foreground. A counter already in the
// background is not brought forward by inactive, so the same state has a different effect later
// on.
TEST_F(UsageCounterTest, TheStateAtTheStartDecidesTheForeground) {
    const std::pair<std::optional<AppLifecycleState>, bool> cases[] = {
        {std::nullopt, true},
        {AppLifecycleState::resumed, true},
        {AppLifecycleState::inactive, true},
        {AppLifecycleState::paused, false},
        {AppLifecycleState::hidden, false},
        {AppLifecycleState::detached, false},
    };
    for (const auto& [state, foreground] : cases) {
        SCOPED_TRACE(state ? int(*state) : -1);
        lifecycle = state;
        counter.reset();
        startCounter();
        EXPECT_EQ(counter->inForeground(), foreground);
        EXPECT_EQ(timers.armedCount(), foreground ? 1 : 0);
    }
}

TEST_F(UsageCounterTest, ATickArmsTheNextOneSecondAfterTheSlotBoundary) {
    // Started at 10:02:30: next tick at 10:05:01.
    startCounter();
    // From 10:02:30 to 10:05:00 is 150 seconds, and the extra second makes 151000 ms.
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{151000});
    ASSERT_TRUE(timers.fireNext());
    EXPECT_EQ(clock.nowMs(), utcMs(2024, 3, 12, 10, 5, 1));
    settle();  // its online event's time limit goes with it
    // From 10:05:01 the next tick is at 10:10:01, exactly one slot later.
    EXPECT_EQ(timers.armedDelays(), std::vector<int>{300000});
}

TEST_F(UsageCounterTest, WatchingFollowsThePlayersThatPlay) {
    // These two variables serve only as addresses that tell the players apart. Their values are
    // not used.
    int first = 0;
    int second = 0;
    UsageCounter::setWatching(&first, true);  // no counter yet: nothing
    counter = makeCounter();
    UsageCounter::setWatching(&first, true);
    UsageCounter::setWatching(&second, true);
    // The second player still plays, so the counter goes on watching. One player's stop must not
    // clear the other's state, and marks made before start() count.
    UsageCounter::setWatching(&first, false);
    counter->start(ready());
    ASSERT_TRUE(test::waitUntil([this] { return counter->isObserving(); }));
    settle();
    UsageCounter::setWatching(&second, false);
    // 10:04:00 is still in the first slot, so the pause and resume send nothing. The change to not
    // watching shows up at the tick at 10:05:01.
    clock.set(utcMs(2024, 3, 12, 10, 4, 0));
    counter->didChangeAppLifecycleState(AppLifecycleState::paused);
    counter->didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    ASSERT_TRUE(timers.fireNext());
    settle();
    EXPECT_EQ(bodiesOfType("online"), (std::vector<std::string>{online(true), online(false)}));
}

TEST_F(UsageCounterTest, MarksBeforeTheStartWaitForTheRecordAndTicksForTheInitialisation) {
    QPromise<void> init;
    init.start();
    counter = makeCounter();
    UsageCounter::mark(UsageFeature::movie);
    // Gives an event sent too early the time to reach the server before the count is checked.
    test::spin(20ms);
    EXPECT_EQ(server.totalRequests(), 0);
    counter->start(init.future());
    settle();
    // Once started, the counter can read its record and release the waiting feature. The open and
    // online events and the tick also need the initialisation to end.
    EXPECT_EQ(bodies(), std::vector<std::string>{feature("movie")});
    EXPECT_EQ(timers.armedCount(), 0);

    // An initialisation that fails counts as ended just like one that succeeds, so ticking begins
    // and the open and online events bring the total to 3.
    init.setException(std::make_exception_ptr(std::runtime_error("failed")));
    init.finish();
    ASSERT_TRUE(test::waitUntil([&] { return counter->inForeground(); }));
    settle();
    EXPECT_EQ(server.totalRequests(), 3);
    counter->start(ready());  // once only
    settle();
    EXPECT_EQ(server.totalRequests(), 3);
}

TEST_F(UsageCounterTest, AStoredRecordIsReadLeniently) {
    // Each field is judged on its own: one of the wrong type is dropped, and the readable ones
    // beside it still count. An unexpected v does not discard the record.
    ASSERT_TRUE(prefs().setValue(
        QStringLiteral("usage_counter_v1"),
        QStringLiteral(R"({"v":7,"installWeek":5,"firstSent":"no","openDay":"2024-03-12","openMonth":"2024-03",)"
                       R"("openWeek":null,"features":{"search":"2024-03-12","pip":3},"onlineSlot":"x"})")));
    startCounter();
    // Open already sent today, the week unread, the slot unread.
    EXPECT_TRUE(bodiesOfType("open").empty());
    EXPECT_EQ(bodiesOfType("online").size(), 1u);
    UsageCounter::mark(UsageFeature::search);
    UsageCounter::mark(UsageFeature::pip);
    settle();
    // The stored day for search is readable and blocks a repeat, while the number stored for pip
    // is ignored, so pip goes out.
    EXPECT_EQ(bodiesOfType("feature"), std::vector<std::string>{feature("pip")});
    const QJsonObject stored = record();
    EXPECT_EQ(stored.value("installWeek"), QJsonValue(QJsonValue::Null));
    // An unreadable firstSent becomes true, so a damaged record can't make the installation report
    // its first open again.
    EXPECT_EQ(stored.value("firstSent"), true);
    EXPECT_FALSE(stored.contains("openWeek"));
    EXPECT_EQ(stored.value("v"), 1);
}

TEST_F(UsageCounterTest, TheRecordIsWrittenWithItsKeysInOrder) {
    // Reads the raw text, because a QJsonObject keeps its keys sorted and would hide the order in
    // which they were written.
    const auto stored = [this] {
        const std::optional<PreferenceValue> value = prefs().value(QStringLiteral("usage_counter_v1"));
        return value ? std::get<QString>(*value).toStdString() : std::string();
    };
    lifecycle = AppLifecycleState::paused;
    startCounter();
    // The record is written at a background start too, before anything is sent. That fixes the
    // install week while firstSent stays false until the first open is delivered.
    EXPECT_EQ(stored(), R"({"v":1,"installWeek":"2024-03-11","firstSent":false,"features":{}})");

    UsageCounter::mark(UsageFeature::search);
    UsageCounter::mark(UsageFeature::live);
    settle();
    // Search was marked first, yet live is written first: the features are ordered by key and not
    // by use.
    EXPECT_EQ(stored(), R"({"v":1,"installWeek":"2024-03-11","firstSent":false,)"
                        R"("features":{"live":"2024-03-12","search":"2024-03-12"}})");

    counter->didChangeAppLifecycleState(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(stored(), R"({"v":1,"installWeek":"2024-03-11","firstSent":true,"openDay":"2024-03-12",)"
                        R"("openMonth":"2024-03","openWeek":"2024-03-11",)"
                        R"("features":{"live":"2024-03-12","search":"2024-03-12"},"onlineSlot":)" +
                            std::to_string(UsageCounter::slotOf(clock.nowMs())) + "}");
    // And it reads back as it was.
    counter.reset();
    startCounter();
    EXPECT_EQ(server.totalRequests(), 4);
}

TEST_F(UsageCounterTest, ARecordThatIsNotAnObjectReadsAsAnEmptyOne) {
    // Something was stored, so this is not a first run.
    ASSERT_TRUE(prefs().setValue(QStringLiteral("usage_counter_v1"), QStringLiteral("[1,2]")));
    startCounter();
    EXPECT_EQ(bodiesOfType("open").size(), 1u);
    EXPECT_NE(bodiesOfType("open")[0].find("\"first\":false"), std::string::npos);
}

TEST_F(UsageCounterTest, ThisBuildHasNoCounter) {
    // The default build names no usage address: nothing is made, sent, armed or stored.
    ASSERT_TRUE(builtInUsageServiceUrl().isEmpty());
    // Counts both kinds of request and returns no reply, since no call is expected to reach it.
    struct RecordingClient final : net::HttpClient {
        net::HttpReply* get(const net::HttpRequest&) override {
            ++calls;
            return nullptr;
        }
        net::HttpReply* post(const net::HttpRequest&, const QByteArray&, const QByteArray&) override {
            ++calls;
            return nullptr;
        }
        int calls = 0;
    } recording;
    UsageCounter::Setup setup;
    setup.appVersion = [] { return QStringLiteral("1.4.2"); };
    auto none = createUsageCounter(setup, recording, store, clock, timers);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(UsageCounter::running(), nullptr);
    // With no running counter the static calls do nothing, so callers need not check whether this
    // build has one.
    for (const auto feature : {UsageFeature::download, UsageFeature::search, UsageFeature::live})
        UsageCounter::mark(feature);
    UsageCounter::setWatching(this, true);
    UsageCounter::setWatching(this, false);
    timers.advance(1h);
    test::spin(20ms);
    EXPECT_EQ(recording.calls, 0);
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_EQ(timers.timersMade(), 0);
    EXPECT_FALSE(store.loadUsageCounter());
    EXPECT_EQ(usagePlatformName(), "linux");
}

TEST(UsageCounterAddress, OnlyAnHttpsAddressWithAHostMakesACounter) {
    // White space around the address is trimmed and the scheme is put in lower case, while a port
    // or a final slash is kept. Another scheme, a missing scheme or an empty host gives an empty
    // address, even when a path follows as in the third refused case.
    const std::pair<const char*, const char*> cases[] = {
        {"https://usage.example.com", "https://usage.example.com"},
        {" https://usage.example.com/ ", "https://usage.example.com/"},
        {"HTTPS://usage.example.com:8443", "https://usage.example.com:8443"},
        {"http://usage.example.com", nullptr},
        {"https://", nullptr},
        {"https:///v1/usage", nullptr},
        {"usage.example.com", nullptr},
        {"ftp://usage.example.com", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const QUrl url = usageServiceUrlFrom(QString::fromUtf8(text));
        if (expected)
            EXPECT_EQ(url.toString(), QString::fromUtf8(expected));
        else
            EXPECT_TRUE(url.isEmpty());
    }
}

TEST(UsageCounterSaves, ARefusedSaveIsIgnoredAndTheEventRepeatedAfterARestart) {
    QTemporaryDir dir;
    test::MemoryPreferencesStore prefs;
    test::MemorySecureStore keyring;
    LocalStore store(prefs.opener(), keyring,
                     StoreFolders{dir.filePath(QStringLiteral("s")), dir.filePath(QStringLiteral("c"))});
    // Refuses writes for this one key, so events are delivered but can't be recorded.
    prefs.refuseWrites.insert(QStringLiteral("usage_counter_v1"));
    test::FakeHttpServer server;
    server.route("/v1/usage", 200, "{}");
    auto http = net::makeDefaultHttpClient();
    test::ManualClock clock(utcMs(2024, 3, 12, 10, 2, 30));
    test::ManualTimers timers(&clock);
    UsageCounter::Setup setup;
    setup.serviceUrl = server.url(QString());
    setup.appVersion = [] { return QStringLiteral("1.4.2"); };
    // The counter lives for one pass of the loop, so the second pass acts as a restart. Each run
    // sends an open, an online and a series event, 3 and then 6 in total, because no stored day or
    // slot tells the second run what was sent.
    for (int run = 1; run <= 2; ++run) {
        UsageCounter counter(setup, *http, store, clock, timers);
        counter.start(ready());
        UsageCounter::mark(UsageFeature::series);
        ASSERT_TRUE(test::waitUntil([&] { return counter.isObserving() && counter.requestsInFlight() == 0; }));
        EXPECT_EQ(server.totalRequests(), 3 * run);
    }
    EXPECT_FALSE(store.loadUsageCounter());
}

TEST(UsageFeatures, HaveTheirKeys) {
    // These keys appear both in the posted events and in the stored record. Changing one would
    // alter what the service receives and leave a day stored under the old key unmatched. Names of
    // two words, such as customList, become custom_list.
    const std::pair<UsageFeature, const char*> cases[] = {
        {UsageFeature::download, "download"},
        {UsageFeature::search, "search"},
        {UsageFeature::watchlist, "watchlist"},
        {UsageFeature::customList, "custom_list"},
        {UsageFeature::subtitles, "subtitles"},
        {UsageFeature::pip, "pip"},
        {UsageFeature::sleepTimer, "sleep_timer"},
        {UsageFeature::categoryEdit, "category_edit"},
        {UsageFeature::live, "live"},
        {UsageFeature::movie, "movie"},
        {UsageFeature::series, "series"},
    };
    for (const auto& [member, key] : cases) EXPECT_EQ(usageFeatureKey(member), QLatin1String(key));
}

}  // namespace
