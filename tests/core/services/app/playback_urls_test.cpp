/*
 * Checks how a stored item becomes an address the player can open, and what is remembered or
 * diagnosed when playback needs help. The resolver takes the active profile from the session, its
 * secrets from the keyring, and the rest from the catalog, download records, server clock or
 * portal. Work that waits is tied to the session's generation, so activate() during a request
 * makes its result unusable. Most tests fill the keyring and activate a profile, call the resolver
 * and compare the address or error code; loopback servers count what was asked, and manual time
 * drives the limits.
 */
#include "core/services/app/playback_urls.h"

#include "core/models/app_session.h"
#include "core/net/http_client.h"
#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/downloads/desktop_download_keep_alive.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/downloads/download_service.h"
#include "core/services/library/catalog_index.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stalker_url.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/preference_keys.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_server_clock.h"
#include "core/services/xtream/xtream_service.h"

#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"
#include "support/source_error_testing.h"
#include "support/source_profiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

// Failures are compared by these codes, since the code tells the cases apart: the source cannot
// serve the item, its secrets are missing, or its stored server is unusable.
const QString kUnavailable = QStringLiteral("sourceUnavailable");
const QString kMissing = QStringLiteral("sourceCredentialsMissing");
const QString kInvalidServer = QStringLiteral("sourceInvalidServer");

// The process's time zone for one test, put back afterwards.
class TimeZoneScope {
public:
    // Whether TZ was set is kept beside its value, because an unset variable and an empty one mean
    // different zones. tzset() makes the C library read the changed variable; without it, local
    // times could still follow the old zone.
    explicit TimeZoneScope(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

using test::profileOf;

MediaItemPtr itemOf(const QString& id, MediaKind kind, const QString& url, int archiveDays = 0) {
    return test::item(id, kind, {.name = "Öğe " + id, .url = url, .archiveDays = archiveDays});
}

MediaItemPtr liveRef(const QString& file, int archiveDays = 0, const QString& id = QStringLiteral("live-1")) {
    return itemOf(id, MediaKind::live, "oxlen-xtream://live/" + file, archiveDays);
}

// Gives no code when the future holds no source error, so a resolution that succeeds unexpectedly
// fails the comparison with a code.
template <class T>
std::optional<QString> codeOf(QFuture<T> future) {
    if (auto e = test::sourceErrorOf(future)) return e->code();
    return std::nullopt;
}

void writeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // In a helper this assertion returns from the helper alone; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The resolver with the real parts the controller gives it: SQLite preferences in a temporary
// folder, the keyring in memory, the Xtream client and the portal client over loopback, the
// catalog, the download records, manual time.
class Playback : public ::testing::Test {
protected:
    Playback() {
        urls = std::make_unique<oxlen::PlaybackUrls>(PlaybackUrlsParts{
            .session = session,
            .state = state,
            .store = store,
            .catalog = catalog,
            .xtream = xtream,
            .downloads = downloads,
            .clock = clock,
            .stalker = [this]() -> StalkerService& {
                // Built at the first portal request, so tests without a portal never have one. It
                // shares the fixture's clock and timers, and its limits therefore follow manual
                // time.
                if (!stalker) {
                    StalkerServiceOptions options;
                    options.client = http.get();
                    options.timers = &timers;
                    options.clock = &clock;
                    stalker = std::make_unique<StalkerService>(options);
                }
                return *stalker;
            },
            .serverClock = [this]() -> XtreamServerClock& { return serverClock; },
            .catalogStore = [this]() -> CatalogStore& { return catalogStore; },
            .diagnoser = [this]() -> PlaybackDiagnoser& { return diagnoser; },
            .notify = [this] { ++notified; },
        });
    }
    ~Playback() override {
        // The resolver goes first because its callbacks reach into the fixture. The portal client
        // follows while the http client and timers it points to still exist, and the server stops
        // last.
        urls.reset();
        stalker.reset();
        server.stop();
    }

    void activate(const PlaylistProfile& profile) {
        // Raising the generation is what makes a source change. Activating the same profile again
        // therefore invalidates earlier tokens and requests too, which several tests use as the
        // shortest way to a switch.
        session.setProfile(profile);
        session.bumpProfile();
    }
    void storeAccount(const QString& id, const QString& user = QStringLiteral("user"),
                      const QString& pass = QStringLiteral("pass")) {
        // The keys are made of profile id and field, for example "x:username". Two sources can
        // keep their accounts side by side.
        keyring.values.insert(id + ":username", user);
        keyring.values.insert(id + ":password", pass);
    }
    // An Xtream source on the fake server with its account stored.
    PlaylistProfile xtreamOnServer(const QString& id = QStringLiteral("x")) {
        const PlaylistProfile p = profileOf(id, PlaylistType::xtream, server.server());
        storeAccount(id, test::FakeXtreamServer::kUser, test::FakeXtreamServer::kPass);
        activate(p);
        return p;
    }
    // A failed resolution becomes a text that matches no address, so the comparison reports it and
    // the table goes on.
    QString resolved(QFuture<QString> future) { return test::value(future).value_or(QStringLiteral("<failed>")); }

    // The order of the members matters: folders needs the directory, the store needs keyring and
    // folders, and the timers need the clock. Destruction runs backwards, so the directory is
    // removed after the parts that write into it.
    QTemporaryDir dir;
    StoreFolders folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))};
    test::MemorySecureStore keyring;
    LocalStore store{LocalStore::sqlitePreferencesIn(folders.support), keyring, folders};
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    test::ManualClock clock;
    test::ManualTimers timers{&clock};
    test::ScriptedConnectivity connectivity;
    AppSession session;
    AppState state{{}};
    CatalogIndex catalog{timers};
    XtreamService xtream{*http, clock, timers};
    DownloadService downloadService{*http, folders, timers};
    DesktopDownloadKeepAlive keepAlive{nullptr};
    DownloadController downloads{connectivity,
                                 downloadService,
                                 [this]() -> std::optional<QString> {
                                     // Without an active profile the download controller is told
                                     // that there is no owner, not that the owner has an empty id.
                                     if (!session.profile()) return std::nullopt;
                                     return session.profile()->id;
                                 },
                                 keepAlive,
                                 [] {},
                                 [](const MediaItemPtr&) { return readyFuture(QString()); },
                                 store,
                                 clock,
                                 timers};
    std::unique_ptr<StalkerService> stalker;
    // The clock cache asks the session whether a token is still current, so an answer fetched for
    // an earlier generation can be told from one of the present source.
    XtreamServerClock serverClock{[this](const OwnershipToken& t) { return session.validateOwnershipToken(t); }};
    CatalogStore catalogStore{store, [this] { return session.resetDepth() > 0; }};
    PlaybackDiagnoser diagnoser{xtream, connectivity, clock, timers, *http};
    test::FakeXtreamServer server;
    int notified = 0;
    std::unique_ptr<oxlen::PlaybackUrls> urls;
};

using PlaybackUrlsTest = Playback;
using CatchupUrls = Playback;
using PlaybackDiagnosisEntry = Playback;

// ---- Stream addresses ----

TEST_F(PlaybackUrlsTest, XtreamReferencesBecomeAddressesOfTheActiveProfileWithTheStoredAccount) {
    const struct {
        const char* what;
        const char* endpoint;
        const char* url;
        const char* user = "user";
        const char* pass = "pass";
        bool liveTs = false;  // the profile's live output
        bool forceTs = false;
        const char* expected;
    } cases[] = {
        {"a live channel", "http://panel.example", "oxlen-xtream://live/1234.m3u8", "user", "pass", false, false,
         "http://panel.example/live/user/pass/1234.m3u8"},
        {"no scheme typed: https, port kept", "panel.example:8080/", "oxlen-xtream://movie/987.mp4", "user", "pass",
         false, false, "https://panel.example:8080/movie/user/pass/987.mp4"},
        {"a base path, default port, query and fragment dropped", "https://panel.example:443/sub/dir//?x=1#f",
         "oxlen-xtream://series/55.mkv", "user", "pass", false, false,
         "https://panel.example/sub/dir/series/user/pass/55.mkv"},
        {"the profile's live output ts", "http://panel.example", "oxlen-xtream://live/1234.m3u8", "user", "pass", true,
         false, "http://panel.example/live/user/pass/1234.ts"},
        {"forced ts, upper-case extension", "http://panel.example", "oxlen-xtream://live/77.M3U8", "user", "pass",
         false, true, "http://panel.example/live/user/pass/77.ts"},
        {"forced ts on a live .ts stays", "http://panel.example", "oxlen-xtream://live/77.ts", "user", "pass", false,
         true, "http://panel.example/live/user/pass/77.ts"},
        {"a movie keeps .m3u8 even when forced", "http://panel.example", "oxlen-xtream://movie/5.m3u8", "user", "pass",
         true, true, "http://panel.example/movie/user/pass/5.m3u8"},
        {"slash, at, colon and space are encoded", "http://panel.example", "oxlen-xtream://live/1.ts", "a/b@c", "p:w d",
         false, false, "http://panel.example/live/a%2Fb%40c/p%3Aw%20d/1.ts"},
        {"text outside ASCII as UTF-8, marks of the unreserved set stay", "http://panel.example",
         "oxlen-xtream://movie/a(1)!.mp4", "ali", "şifre*'~", false, false,
         "http://panel.example/movie/ali/%C5%9Fifre*'~/a(1)!.mp4"},
        {"stream path segments encoded once, empty segments dropped", "http://panel.example",
         "oxlen-xtream://movie/dir//9%20x.mp4", "user", "pass", false, false,
         "http://panel.example/movie/user/pass/dir/9%20x.mp4"},
        {"an old stored stream address is rebuilt with the stored account", "http://panel.example",
         "http://old.example/live/olduser/oldpass/1234.ts", "user", "pass", false, false,
         "http://panel.example/live/user/pass/1234.ts"},
        {"IPv6 host", "http://[::1]:8080", "oxlen-xtream://live/1.ts", "user", "pass", false, false,
         "http://[::1]:8080/live/user/pass/1.ts"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        PlaylistProfile p = profileOf("x", PlaylistType::xtream, k.endpoint);
        // The live output affects live streams alone: with "ts", 1234.m3u8 is asked for as
        // 1234.ts, while the film 5.m3u8 keeps its extension.
        if (k.liveTs) p.liveOutput = QStringLiteral("ts");
        activate(p);
        storeAccount("x", QString::fromUtf8(k.user), QString::fromUtf8(k.pass));
        // The item is a movie even where the reference says live or series, and the address still
        // follows the reference. The kind in the path comes from there, not from the item.
        const MediaItemPtr item = itemOf("i", MediaKind::movie, QString::fromUtf8(k.url));
        const MediaItemPtr asLive = itemOf("i", MediaKind::live, QString::fromUtf8(k.url));
        EXPECT_EQ(resolved(k.forceTs ? urls->resolveLiveTsFallbackUrl(asLive) : urls->resolveMediaUrl(item)),
                  QString::fromUtf8(k.expected));
    }
}

TEST_F(PlaybackUrlsTest, EveryResolutionReadsTheSecureStoreAgain) {
    activate(profileOf("x", PlaylistType::xtream, "http://panel.example"));
    storeAccount("x", "old", "one");
    EXPECT_EQ(resolved(urls->resolveMediaUrl(liveRef("1.ts"))), "http://panel.example/live/old/one/1.ts");
    // No activation lies between the two reads, so the second address can have the new account
    // only if the keyring was read again.
    storeAccount("x", "new", "two");
    EXPECT_EQ(resolved(urls->resolveMediaUrl(liveRef("1.ts"))), "http://panel.example/live/new/two/1.ts");
}

TEST_F(PlaybackUrlsTest, RequestsTheActiveSourceCannotServeFailWithTheirCodes) {
    const auto xtreamProfile = profileOf("x", PlaylistType::xtream, "http://panel.example");
    // Where the account flag is true and a source exists, the account is stored, so those cases
    // fail for the reason they name and not for missing secrets.
    const struct {
        const char* what;
        std::optional<PlaylistProfile> profile;
        bool account;
        const char* url;
        QString code;
    } cases[] = {
        {"secrets still masked", profileOf("m", PlaylistType::m3u, "http://iptv.example/list.m3u"), true,
         "http://iptv.example/live/***/***/1.ts", kUnavailable},
        {"masked in an old Xtream address", xtreamProfile, true, "http://old.example/live/***/***/1.ts", kUnavailable},
        {"an Xtream reference without a source", std::nullopt, true, "oxlen-xtream://live/1.ts", kUnavailable},
        {"an Xtream reference on an M3U source", profileOf("m", PlaylistType::m3u, "http://iptv.example/list.m3u"),
         true, "oxlen-xtream://live/1.ts", kUnavailable},
        {"a portal reference on an Xtream source", xtreamProfile, true, "oxlen-stalker://live/10", kUnavailable},
        {"a reference of no known kind", xtreamProfile, true, "oxlen-xtream://radio/1.mp3", kUnavailable},
        {"a reference without a stream", xtreamProfile, true, "oxlen-xtream://live/", kUnavailable},
        {"no stored account", xtreamProfile, false, "oxlen-xtream://live/1.ts", kMissing},
        {"an unusable stored server", profileOf("x", PlaylistType::xtream, "ftp://panel.example"), true,
         "oxlen-xtream://live/1.ts", kInvalidServer},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Emptied for each case, or the account left by an earlier one would satisfy the case
        // without an account.
        keyring.values.clear();
        session.setProfile(k.profile);
        if (k.account && k.profile) storeAccount(k.profile->id);
        EXPECT_EQ(codeOf(urls->resolveMediaUrl(itemOf("i", MediaKind::live, k.url))), k.code);
    }
}

TEST_F(PlaybackUrlsTest, AnotherSourcesDownloadIsNeverResolvedAgainstTheActiveSource) {
    activate(profileOf("x", PlaylistType::xtream, "http://panel.example"));
    storeAccount("x");
    // The reference names no server of its own. Resolved against the wrong source, stream 1 would
    // be some other channel, so a foreign owner is refused even though the active source has a
    // complete account.
    const MediaItemPtr item = liveRef("1.ts");
    EXPECT_EQ(codeOf(urls->resolvePlaybackUrl(item, QStringLiteral("other"))), kUnavailable);
    EXPECT_EQ(resolved(urls->resolvePlaybackUrl(item, QStringLiteral("x"))),
              "http://panel.example/live/user/pass/1.ts");
    // No owner given means the item belongs to the active source.
    EXPECT_EQ(resolved(urls->resolvePlaybackUrl(item, std::nullopt)), "http://panel.example/live/user/pass/1.ts");
}

TEST_F(PlaybackUrlsTest, M3uAddressesLoseOnlyTheirPipeOptions) {
    // The part after the pipe is cut when it holds options such as User-Agent=… or referer=…. A
    // pipe inside a name ("a|b.ts"), a pipe with nothing after it and a pipe at the very start
    // leave the address whole; in the last case a cut would leave no address at all.
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://cdn.example/a.m3u8|User-Agent=VLC", "http://cdn.example/a.m3u8"},
        {"http://cdn.example/a.m3u8|referer=http://x&user_agent=y", "http://cdn.example/a.m3u8"},
        {"http://cdn.example/a|b.ts", "http://cdn.example/a|b.ts"},
        {"http://cdn.example/a.ts|", "http://cdn.example/a.ts|"},
        {"|User-Agent=VLC http://cdn.example/a.ts", "|User-Agent=VLC http://cdn.example/a.ts"},
        {"http://cdn.example/a.ts", "http://cdn.example/a.ts"},
    };
    // Plain addresses carry what they need, so they resolve alike with an M3U source and with no
    // source.
    for (const std::optional<PlaylistProfile>& active :
         {std::optional<PlaylistProfile>(),
          std::optional(profileOf("m", PlaylistType::m3u, "http://iptv.example/l"))}) {
        session.setProfile(active);
        for (const auto& k : cases) {
            SCOPED_TRACE(k.url);
            EXPECT_EQ(resolved(urls->resolveMediaUrl(itemOf("i", MediaKind::live, k.url))), k.expected);
        }
    }
}

TEST_F(PlaybackUrlsTest, ThePlayerIsGivenWhatTheActiveSourceHoldsForItsMasking) {
    // The lists are compared in order. Values from an address are decoded first: m%40p is given as
    // m@p, the form of the real password. Plain parameters such as type=m3u are left out, because
    // masking those would only make texts unreadable.
    const struct {
        const char* what;
        PlaylistType type;
        QHash<QString, QString> stored;
        QStringList secrets;
    } cases[] = {
        {"an Xtream account",
         PlaylistType::xtream,
         {{"p:username", "kullanici"}, {"p:password", "gizli"}},
         {"kullanici", "gizli"}},
        {"a playlist address",
         PlaylistType::m3u,
         {{"p:m3u_endpoint", "http://m.example/get.php?username=mu&password=m%40p&type=m3u&token=tk1"}},
         {"mu", "m@p", "tk1"}},
        {"a playlist without secrets", PlaylistType::m3u, {{"p:m3u_endpoint", "http://m.example/list.m3u"}}, {}},
        {"a portal",
         PlaylistType::stb,
         {{"p:stb_portal", "http://portal.example/c/?sn=SN77"}, {"p:stb_mac", "00:1A:79:12:34:56"}},
         {"00:1A:79:12:34:56", "SN77"}},
        {"nothing stored", PlaylistType::xtream, {}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The whole keyring is replaced, so a case sees nothing stored by the one before; all
        // cases use the profile id "p".
        keyring.values = k.stored;
        activate(profileOf("p", k.type, "http://m.example/list.m3u"));
        EXPECT_EQ(test::value(urls->playbackSecrets()), std::optional<QStringList>(k.secrets));
    }
    session.setProfile(std::nullopt);
    // Without a source the answer is an empty list and not an error, so a player can start without
    // secrets to mask.
    EXPECT_EQ(test::value(urls->playbackSecrets()), std::optional<QStringList>(QStringList()));
}

// ---- The http fallback ----

TEST_F(PlaybackUrlsTest, TheHttpRetryIsOfferedOnlyForAnHttpsServerTypedWithoutAScheme) {
    // The offer needs three things together: an Xtream source, a server whose https was assumed
    // and not typed, and an item that resolves to that server. A plain stream address has its own
    // server, so changing the source's scheme would do nothing for it.
    const struct {
        const char* what;
        PlaylistType type;
        const char* endpoint;
        bool assumed;
        const char* url;
        bool offered;
    } cases[] = {
        {"typed without a scheme", PlaylistType::xtream, "panel.example", true, "oxlen-xtream://live/1.ts", true},
        {"an old stored address", PlaylistType::xtream, "panel.example", true, "http://o.example/movie/u/p/2.mp4",
         true},
        {"https typed by the user", PlaylistType::xtream, "https://panel.example", false, "oxlen-xtream://live/1.ts",
         false},
        {"http already", PlaylistType::xtream, "http://panel.example", true, "oxlen-xtream://live/1.ts", false},
        {"masked secrets", PlaylistType::xtream, "panel.example", true, "http://o.example/live/***/***/1.ts", false},
        {"a plain stream address", PlaylistType::xtream, "panel.example", true, "http://cdn.example/a.ts", false},
        {"an M3U source", PlaylistType::m3u, "panel.example", true, "oxlen-xtream://live/1.ts", false},
        {"an unusable endpoint", PlaylistType::xtream, "ftp://panel.example", true, "oxlen-xtream://live/1.ts", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        activate(profileOf("x", k.type, k.endpoint));
        // The flag is stored apart from the endpoint. In the "http already" case it is set and
        // still gives no offer, because the endpoint is not https.
        store.saveSchemeAssumed("x", k.assumed);
        EXPECT_EQ(urls->canTryPlaybackHttp(*itemOf("i", MediaKind::live, k.url)), k.offered);
    }
}

TEST_F(PlaybackUrlsTest, ARememberedHttpPlaybackFollowsItsSourceUntilItsEndpointChanges) {
    const PlaylistProfile a = profileOf("a", PlaylistType::xtream, "panel.example:8443");
    const PlaylistProfile b = profileOf("b", PlaylistType::xtream, "other.example");
    storeAccount("a");
    storeAccount("b");
    store.saveSchemeAssumed("a", true);
    store.saveSchemeAssumed("b", true);
    // One item serves both sources: a reference holds no server, so the address shows which source
    // and which scheme were used.
    const MediaItemPtr item = liveRef("1.ts");

    activate(a);
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "https://panel.example:8443/live/user/pass/1.ts");
    // The token ties the memory to the source that was playing. From here on this source resolves
    // to http, with its port 8443 kept.
    urls->rememberPlaybackHttp(session.createOwnershipToken());
    EXPECT_FALSE(urls->canTryPlaybackHttp(*item));  // already the http source
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "http://panel.example:8443/live/user/pass/1.ts");

    activate(b);  // away and back: still remembered
    // The memory belongs to source a, so b stays on https although its scheme was assumed as well.
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "https://other.example/live/user/pass/1.ts");
    activate(a);
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "http://panel.example:8443/live/user/pass/1.ts");

    // An edited endpoint ends it.
    PlaylistProfile edited = a;
    // The added slash changes nothing in the resolved address, yet the memory no longer applies:
    // it is compared with the endpoint as stored, not with the address made from it. Setting the
    // old profile again brings http back, so the edit suspended the memory and did not erase it.
    edited.endpoint = "panel.example:8443/";
    session.setProfile(edited);
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "https://panel.example:8443/live/user/pass/1.ts");
    session.setProfile(a);
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "http://panel.example:8443/live/user/pass/1.ts");

    // Remembering another source replaces it.
    activate(b);
    // There is one place for the memory. Remembering b drops a, which is back on https when it
    // becomes active again.
    urls->rememberPlaybackHttp(session.createOwnershipToken());
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "http://other.example/live/user/pass/1.ts");
    activate(a);
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "https://panel.example:8443/live/user/pass/1.ts");
}

TEST_F(PlaybackUrlsTest, ARememberedHttpPlaybackNeedsTheServerStillTypedWithoutAScheme) {
    // The endpoint itself reads https here and the stored flag says that it was assumed. The flag
    // decides, so http can be remembered.
    activate(profileOf("a", PlaylistType::xtream, "https://panel.example:8443"));
    storeAccount("a");
    store.saveSchemeAssumed("a", true);
    urls->rememberPlaybackHttp(session.createOwnershipToken());
    const MediaItemPtr item = liveRef("1.ts");
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "http://panel.example:8443/live/user/pass/1.ts");

    // The same address, now given with its scheme: never in clear again.
    store.saveSchemeAssumed("a", false);
    // The flag is checked at each resolution and not only when http is remembered. The memory is
    // still there, as the next step shows by setting the flag again, but it has no effect while
    // the scheme counts as typed.
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "https://panel.example:8443/live/user/pass/1.ts");
    EXPECT_EQ(resolved(urls->resolveLiveTsFallbackUrl(item)), "https://panel.example:8443/live/user/pass/1.ts");
    EXPECT_FALSE(urls->canTryPlaybackHttp(*item));

    // Forgetting ends only that source's memory.
    store.saveSchemeAssumed("a", true);
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "http://panel.example:8443/live/user/pass/1.ts");
    // Forgetting takes a profile id, and an id that is not the remembered one changes nothing.
    // After "a" is forgotten the http retry is on offer again, as before the first playback.
    urls->forgetPlaybackHttp("b");
    EXPECT_TRUE(urls->playbackHttpSource());
    urls->forgetPlaybackHttp("a");
    EXPECT_FALSE(urls->playbackHttpSource());
    EXPECT_EQ(resolved(urls->resolveMediaUrl(item)), "https://panel.example:8443/live/user/pass/1.ts");
    EXPECT_TRUE(urls->canTryPlaybackHttp(*item));
}

TEST_F(PlaybackUrlsTest, AnHttpPlaybackIsNotRememberedWithoutTheOwnerOrForATypedHttpsServer) {
    // Each case breaks one condition and keeps the others, so a check that went missing shows up
    // in its own case.
    const struct {
        const char* what;
        bool assumed;
        bool staleToken;
        bool reset;
    } cases[] = {
        {"https typed by the user", false, false, false},
        {"a stale token", true, true, false},
        {"a reset running", true, false, true},
    };
    storeAccount("a");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        activate(profileOf("a", PlaylistType::xtream, "panel.example"));
        store.saveSchemeAssumed("a", k.assumed);
        // Taken before the generation is raised, which is what makes it stale in the second case.
        const OwnershipToken token = session.createOwnershipToken();
        if (k.staleToken) session.bumpProfile();
        if (k.reset) session.enterReset();
        urls->rememberPlaybackHttp(token);
        // The reset ends before the address is resolved, so the check sees the ordinary state and
        // shows that nothing was kept for later.
        if (k.reset) session.exitReset();
        EXPECT_FALSE(urls->playbackHttpSource());
        EXPECT_EQ(resolved(urls->resolveMediaUrl(liveRef("1.ts"))), "https://panel.example/live/user/pass/1.ts");
    }
}

// ---- The TS form of live streams ----

TEST_F(PlaybackUrlsTest, ATsPlaybackIsSavedIntoTheProfileAndLaterLiveStreamsUseIt) {
    activate(profileOf("x", PlaylistType::xtream, "http://panel.example"));
    storeAccount("x");
    const OwnershipToken token = session.createOwnershipToken();
    QFuture<void> done = urls->rememberLiveOutputTs(token);
    // The pending token is visible as soon as the call returns, while the save still runs. It is
    // cleared once the work has ended.
    EXPECT_EQ(urls->pendingLiveOutputTs(), std::optional(token));
    ASSERT_TRUE(test::waitFor(done));
    EXPECT_FALSE(urls->pendingLiveOutputTs());
    EXPECT_EQ(session.profile()->liveOutput, std::optional<QString>("ts"));
    // Listeners are told once for the change. The second call below finds the profile marked
    // already, so the count stays at one.
    EXPECT_EQ(notified, 1);
    const auto stored = store.loadProfile();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->liveOutput, std::optional<QString>("ts"));
    EXPECT_EQ(keyring.values.value("x:username"), "user");  // the secrets were left alone
    EXPECT_EQ(resolved(urls->resolveMediaUrl(liveRef("1.m3u8"))), "http://panel.example/live/user/pass/1.ts");

    // Marked already: nothing more is saved.
    done = urls->rememberLiveOutputTs(session.createOwnershipToken());
    ASSERT_TRUE(test::waitFor(done));
    EXPECT_EQ(notified, 1);
}

TEST_F(PlaybackUrlsTest, AProfileReplacedDuringTheTsSaveKeepsBothChanges) {
    activate(profileOf("x", PlaylistType::xtream, "http://panel.example"));
    QFuture<void> done = urls->rememberLiveOutputTs(session.createOwnershipToken());
    // The copy is made after the call, and it is set without a new generation, so the token stays
    // valid. The save must add its "ts" to the profile as it is by then; writing back the profile
    // from the start of the call would undo the new name.
    PlaylistProfile renamed = *session.profile();
    renamed.name = "Yeni ad";  // an account sync or a rename while the save runs
    session.setProfile(renamed);
    ASSERT_TRUE(test::waitFor(done));
    EXPECT_EQ(session.profile()->name, "Yeni ad");
    EXPECT_EQ(session.profile()->liveOutput, std::optional<QString>("ts"));
    // The store is read too: both changes have to be in the last saved profile, or the name or the
    // output would be lost at the next start.
    const auto stored = store.loadProfile();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Yeni ad");
    EXPECT_EQ(stored->liveOutput, std::optional<QString>("ts"));
}

TEST_F(PlaybackUrlsTest, ATsPlaybackOfAnotherOwnerOrARefusedSaveChangesNothing) {
    // The token can become stale at two points: before the call, where nothing should begin, and
    // during the save, where the result must not stay in the store or reach the session.
    const struct {
        const char* what;
        PlaylistType type;
        bool staleBefore;
        bool staleDuring;
    } cases[] = {
        {"an M3U source", PlaylistType::m3u, false, false},
        {"a stale token", PlaylistType::xtream, true, false},
        {"the source replaced while saving", PlaylistType::xtream, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        activate(profileOf("x", k.type, "http://panel.example"));
        const OwnershipToken token = session.createOwnershipToken();
        if (k.staleBefore) session.bumpProfile();
        notified = 0;
        QFuture<void> done = urls->rememberLiveOutputTs(token);
        // Nothing is awaited between the call and this line, so the generation changes while the
        // save is under way.
        if (k.staleDuring) session.bumpProfile();
        ASSERT_TRUE(test::waitFor(done));
        EXPECT_FALSE(session.profile()->liveOutput);
        EXPECT_FALSE(urls->pendingLiveOutputTs());
        EXPECT_EQ(notified, 0);
        const auto stored = store.loadProfile();
        // There may be no stored profile at all, which is as good a result as one without the live
        // output.
        EXPECT_FALSE(stored && stored->liveOutput);
    }
}

// ---- Portals ----

TEST_F(PlaybackUrlsTest, PortalReferencesAreResolvedByThePortalOfTheActiveSource) {
    test::FakeStalkerPortal portal;
    // The answer has a word before the address, and the player gets the address alone. The item's
    // own reference names localhost; the result shows that the portal's answer is used in its
    // place.
    portal.setData("itv", "create_link", R"({"cmd":"ffrt http://cdn.example/ch/12.ts"})");
    const PlaylistProfile stb = profileOf("s", PlaylistType::stb, portal.portal("/stalker_portal/c/"));
    keyring.values.insert("s:stb_portal", portal.portal("/stalker_portal/c/"));
    keyring.values.insert("s:stb_mac", test::FakeStalkerPortal::kMac);
    activate(stb);
    const MediaItemPtr channel =
        itemOf("stb-live-12", MediaKind::live, StalkerUrl::live("12", QStringLiteral("ffrt http://localhost/ch/12")));
    EXPECT_EQ(resolved(urls->resolveMediaUrl(channel)), "http://cdn.example/ch/12.ts");

    // The source changes while the portal answers: the portal's address is dropped.
    portal.hold("create_link");
    QFuture<QString> late = urls->resolveMediaUrl(channel);
    // The request is held at the portal at this point, so the generation changes after the
    // question and before the answer.
    ASSERT_TRUE(test::waitUntil([&] { return portal.heldCount() == 1; }));
    // The same profile again is enough: the generation is compared, not the id, since the link was
    // made for a session that has ended.
    activate(stb);
    portal.stopHolding();
    EXPECT_EQ(codeOf(late), kUnavailable);

    // A running reset answers the same before the portal is asked.
    session.enterReset();
    // The count is taken before the refused calls. If it is the same afterwards, the refusal came
    // from the resolver and no link was requested.
    const int links = portal.count("create_link");
    EXPECT_EQ(codeOf(urls->resolveMediaUrl(channel)), kUnavailable);
    session.exitReset();
    EXPECT_EQ(portal.count("create_link"), links);

    // Without the stored MAC the portal is never asked.
    keyring.values.remove("s:stb_mac");
    const auto missing = test::sourceErrorOf(urls->resolveMediaUrl(channel));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), kMissing);
    // The code is shared with a missing Xtream account; the detail tells that it is the portal's
    // secrets that are missing.
    EXPECT_EQ(missing->detail(), SourceErrorDetail::stbSecretsMissing);
    EXPECT_EQ(portal.count("create_link"), links);

    // Another kind of source, or catch-up: unavailable.
    activate(profileOf("x", PlaylistType::xtream, "http://panel.example"));
    EXPECT_EQ(codeOf(urls->resolveMediaUrl(channel)), kUnavailable);
}

TEST_F(PlaybackUrlsTest, PortalErrorsReachThePlayerUnchanged) {
    test::FakeStalkerPortal portal;
    // The portal answers properly but gives an empty command and an error word. That is a fault of
    // the stream and not of the source, so it must not arrive as an unavailable source.
    portal.setData("itv", "create_link", R"({"cmd":"","error":"nothing_to_play"})");
    keyring.values.insert("s:stb_portal", portal.portal("/stalker_portal/c/"));
    keyring.values.insert("s:stb_mac", test::FakeStalkerPortal::kMac);
    activate(profileOf("s", PlaylistType::stb, portal.portal("/stalker_portal/c/")));
    const MediaItemPtr channel =
        itemOf("stb-live-12", MediaKind::live, StalkerUrl::live("12", QStringLiteral("ffrt http://localhost/ch/12")));
    EXPECT_EQ(test::sourceErrorOf(urls->resolveMediaUrl(channel)), SourceError::streamCannotOpen());
}

// ---- Downloads played instead of streams ----

TEST_F(PlaybackUrlsTest, ADownloadIsOfferedOnlyWhenItStillBelongsToTheActiveSourcesItem) {
    const QString folder = downloadService.defaultDownloadsDirectory();
    // Two items with the same id and different addresses stand for a list in which an id now
    // points to something else. A file saved under the old address must not be played for the new
    // one.
    const MediaItemPtr movieA = itemOf("m1", MediaKind::movie, "http://iptv.example/m1.mp4");
    const MediaItemPtr movieMoved = itemOf("m1", MediaKind::movie, "http://iptv.example/moved.mp4");
    const MediaItemPtr legacyRef = itemOf("m2", MediaKind::movie, "oxlen-xtream://movie/2.mp4");
    const MediaItemPtr other = itemOf("m3", MediaKind::movie, "http://other.example/m3.mp4");
    std::vector<DownloadRecord> records;
    const auto add = [&](const MediaItemPtr& item, const std::optional<QString>& owner, const QString& name) {
        writeFile(folder + "/" + name);
        records.emplace_back(DownloadRecordFields{
            .item = item, .filePath = folder + "/" + name, .createdAt = clock.now(), .profileId = owner});
    };
    // The order counts: a.mp4 and legacy.mp4 are both records of m1, and without a source the
    // first one stored is taken.
    add(movieA, QStringLiteral("a"), "a.mp4");       // owned by a
    add(movieA, std::nullopt, "legacy.mp4");         // from before owners were kept
    add(legacyRef, std::nullopt, "legacy-ref.mp4");  // a legacy Xtream reference
    add(other, QStringLiteral("b"), "b.mp4");        // owned by b
    auto restored = downloads.initialize(records, {});
    ASSERT_TRUE(test::waitFor(restored));
    ASSERT_EQ(downloads.downloads().size(), 4u);

    const PlaylistProfile a = profileOf("a", PlaylistType::m3u, "http://iptv.example/l");
    // No record is owned by "c", so for this source a match can come from records without an owner
    // alone. The Xtream profile has the same id, which leaves the type as the difference between
    // the two.
    const PlaylistProfile c = profileOf("c", PlaylistType::m3u, "http://iptv.example/l");
    const PlaylistProfile x = profileOf("c", PlaylistType::xtream, "http://iptv.example");
    const struct {
        const char* what;
        std::optional<PlaylistProfile> active;
        MediaList catalogItems;
        MediaItemPtr item;
        std::optional<QString> owner;
        std::optional<QString> expectedFile;
    } cases[] = {
        {"no source: the first stored record of the id", std::nullopt, {}, movieA, std::nullopt, "a.mp4"},
        {"the active source's own record", a, {movieA}, movieA, std::nullopt, "a.mp4"},
        {"own record of an item whose address changed", a, {movieMoved}, movieMoved, std::nullopt, std::nullopt},
        {"legacy record, same item still in the catalog", c, {movieA}, movieA, std::nullopt, "legacy.mp4"},
        {"legacy record, the catalog lost the item", c, {}, movieA, std::nullopt, std::nullopt},
        {"legacy record, the catalog's item moved", c, {movieMoved}, movieA, std::nullopt, std::nullopt},
        {"legacy record on an Xtream source", x, {movieA}, movieA, std::nullopt, std::nullopt},
        {"legacy record of a reference", c, {legacyRef}, legacyRef, std::nullopt, std::nullopt},
        {"another source's record is not the active one's", a, {other}, other, std::nullopt, std::nullopt},
        {"another source's record for its own playback", a, {}, other, QStringLiteral("b"), "b.mp4"},
        {"an owner without a record", a, {}, movieA, QStringLiteral("b"), std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The profile is set without a new generation; the lookup answers at once from the current
        // profile, the catalog and the records.
        session.setProfile(k.active);
        catalog.apply(k.catalogItems);
        const auto found = urls->playableDownloadFor(*k.item, k.owner);
        EXPECT_EQ(found ? std::optional(QFileInfo(found->filePath()).fileName()) : std::nullopt, k.expectedFile);
    }
}

TEST_F(PlaybackUrlsTest, TheCurrentSourceTestWithoutAnItemFollowsTheCatalog) {
    const MediaItemPtr item = itemOf("m1", MediaKind::movie, "http://iptv.example/m1.mp4");
    const MediaItemPtr moved = itemOf("m1", MediaKind::movie, "http://iptv.example/moved.mp4");
    const PlaylistProfile a = profileOf("a", PlaylistType::m3u, "http://iptv.example/l");
    // These records are handed over directly and never join the controller's list, so the file
    // path does not have to exist.
    const DownloadRecord owned({.item = item, .filePath = "/f", .createdAt = clock.now(), .profileId = "a"});
    const DownloadRecord legacy({.item = item, .filePath = "/f", .createdAt = clock.now(), .profileId = std::nullopt});
    // Without an item to compare, the catalog is the witness. An id it does not have leaves an
    // owned record valid, because the owner is known, while a record without an owner has no proof
    // left. An id whose address changed rejects both, unless the exact item is among the
    // duplicates.
    const struct {
        const char* what;
        MediaList catalogItems;
        bool owned;
        bool legacy;
    } cases[] = {
        {"not in the catalog", {}, true, false},
        {"the same item", {item}, true, true},
        {"moved", {moved}, false, false},
        {"duplicated ids, the exact one among them", {moved, item}, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        catalog.apply(k.catalogItems);
        EXPECT_EQ(urls->isDownloadFromCurrentSource(owned, a, nullptr), k.owned);
        EXPECT_EQ(urls->isDownloadFromCurrentSource(legacy, a, nullptr), k.legacy);
        // Another owner is refused whatever the catalog holds.
        EXPECT_FALSE(urls->isDownloadFromCurrentSource(owned, profileOf("b", PlaylistType::m3u, "h"), nullptr));
    }
}

// ---- Diagnosis ----

TEST_F(PlaybackDiagnosisEntry, NoSourceAndFinishedChecksAreUnknownAndTheLimitIsServerDown) {
    const MediaItemPtr item = liveRef("1.ts");
    auto none = urls->diagnosePlayback(item, PlaybackFailureHint::other, {});
    ASSERT_TRUE(test::waitFor(none));
    EXPECT_EQ(none.result().issue, PlaybackIssue::unknown);

    // No stored account: no target, nothing asked.
    activate(profileOf("x", PlaylistType::xtream, server.server()));
    auto noTarget = urls->diagnosePlayback(item, PlaybackFailureHint::other, {});
    ASSERT_TRUE(test::waitFor(noTarget));
    // A source without its account gives nothing to check, so the answer is unknown and not a
    // server that is down, and no request is sent.
    EXPECT_EQ(noTarget.result().issue, PlaybackIssue::unknown);
    EXPECT_EQ(server.totalRequests(), 0);

    // The account answers: the checks ran within the limit.
    storeAccount("x", test::FakeXtreamServer::kUser, test::FakeXtreamServer::kPass);
    auto answered = urls->diagnosePlayback(item, PlaybackFailureHint::other, {});
    ASSERT_TRUE(test::waitFor(answered));
    // A good account says nothing about why this stream failed. The issue stays unknown, after one
    // account request.
    EXPECT_EQ(answered.result().issue, PlaybackIssue::unknown);
    EXPECT_EQ(server.requestCount(""), 1);

    // The account never answers: after 8 s the server is down.
    server.stall("");
    auto stalled = urls->diagnosePlayback(item, PlaybackFailureHint::other, {});
    // The request has to be out before time is moved. Otherwise the advance could pass before the
    // limit has started to run.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("") == 2; }));
    // The limit is 8000 ms: 7999 must not end the check, and one more does. The short spin in
    // between lets queued events arrive, so that an early end would be seen.
    timers.advance(7999ms);
    test::spin(20ms);
    EXPECT_FALSE(stalled.isFinished());
    timers.advance(1ms);
    ASSERT_TRUE(test::waitFor(stalled));
    EXPECT_EQ(stalled.result(), (PlaybackDiagnosis{PlaybackIssue::serverDown}));
    EXPECT_EQ(stalled.result().toString(), "PlaybackDiagnosis(serverDown)");

    // The source changed while it ran: unknown.
    auto switched = urls->diagnosePlayback(item, PlaybackFailureHint::other, {});
    // The server is still stalled, so the limit would give serverDown as above. The new generation
    // turns the result into unknown, since a verdict on the old source would mislead about the new
    // one.
    activate(profileOf("y", PlaylistType::xtream, server.server()));
    timers.advance(8s);
    ASSERT_TRUE(test::waitFor(switched));
    EXPECT_EQ(switched.result().issue, PlaybackIssue::unknown);
}

TEST_F(PlaybackDiagnosisEntry, EachSourceKindHasItsCheckTarget) {
    QObject context;
    const auto targetOf = [&](const PlaylistProfile& p) {
        auto f = playbackCheckTargetFor(
            {{"user-agent", "Oxlen"}}, p,
            [](const StalkerAccount&, CancelToken) { return readyFuture(std::optional<QDateTime>()); }, store,
            [] { return readyFuture(QStringLiteral("http://cdn.example/s.ts")); }, &context);
        return test::await(f);
    };
    keyring.values.insert("s:stb_portal", "http://portal.example/c/");
    // A portal needs its address and its MAC. With one of them missing there is no target, and the
    // same holds for the Xtream source before its account is stored.
    EXPECT_FALSE(targetOf(profileOf("s", PlaylistType::stb, "http://portal.example/c/")));  // no MAC
    keyring.values.insert("s:stb_mac", "00:1A:79:00:00:01");
    const auto stb = targetOf(profileOf("s", PlaylistType::stb, "http://portal.example/c/"));
    ASSERT_TRUE(stb && std::holds_alternative<StbCheckTarget>(*stb));

    EXPECT_FALSE(targetOf(profileOf("x", PlaylistType::xtream, "http://panel.example")));
    storeAccount("x");
    const auto account = targetOf(profileOf("x", PlaylistType::xtream, "http://panel.example"));
    ASSERT_TRUE(account && std::holds_alternative<AccountCheckTarget>(*account));
    EXPECT_EQ(std::get<AccountCheckTarget>(*account).username, "user");

    // The endpoint in the profile has no account; the full address in the keyring does. Finding u1
    // and p1 there makes the playlist an account to check, which tells more than probing a single
    // stream.
    keyring.values.insert("m:m3u_endpoint", "http://iptv.example/get.php?username=u1&password=p1&type=m3u");
    const auto m3uAccount = targetOf(profileOf("m", PlaylistType::m3u, "http://iptv.example/get.php"));
    ASSERT_TRUE(m3uAccount && std::holds_alternative<AccountCheckTarget>(*m3uAccount));
    EXPECT_EQ(std::get<AccountCheckTarget>(*m3uAccount).password, "p1");

    // No account can be read from this address, so what is left to check is the stream itself,
    // with the address from the resolver and the headers passed in.
    const auto stream = targetOf(profileOf("n", PlaylistType::m3u, "http://iptv.example/list.m3u"));
    ASSERT_TRUE(stream && std::holds_alternative<StreamCheckTarget>(*stream));
    EXPECT_EQ(std::get<StreamCheckTarget>(*stream).url, "http://cdn.example/s.ts");
    EXPECT_EQ(std::get<StreamCheckTarget>(*stream).headers.size(), 1);
}

// ---- Catch-up ----

TEST_F(CatchupUrls, StartLabelsAreInTheServersTimeOrTheDevicesOwn) {
    // The zone is fixed because labels without a server offset follow the device, and Berlin has
    // two offsets in a year: 20:30 UTC is 21-30 in March and 22-30 in July.
    TimeZoneScope zone("Europe/Berlin");
    const auto at = [](const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); };
    // The offset is added to the start in UTC and may move the date: 22:30 plus 150 minutes is
    // 01-00 on the next day, and 02:15 on 1 March minus 330 minutes is 20-45 on 29 February. Zero
    // is a real offset and differs from none, which means the device's time. A start written with
    // +02:00 is brought to UTC first, so 09:05 becomes 07-05.
    const struct {
        const char* start;
        std::optional<std::chrono::minutes> offset;
        const char* expected;
    } cases[] = {
        {"2024-03-05T20:30:00Z", 0min, "2024-03-05:20-30"},
        {"2024-03-05T20:30:00Z", 180min, "2024-03-05:23-30"},
        {"2024-03-05T22:30:00Z", 150min, "2024-03-06:01-00"},
        {"2024-03-01T02:15:00Z", -330min, "2024-02-29:20-45"},
        {"2024-03-05T20:30:00Z", std::nullopt, "2024-03-05:21-30"},  // Berlin in winter
        {"2024-07-05T20:30:00Z", std::nullopt, "2024-07-05:22-30"},  // and in summer
        {"1969-12-31T23:59:00Z", 0min, "1969-12-31:23-59"},
        {"2024-03-05T09:05:00+02:00", 0min, "2024-03-05:07-05"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.start);
        EXPECT_EQ(oxlen::PlaybackUrls::catchupStartLabel(at(k.start), k.offset), k.expected);
    }
    EXPECT_EQ(oxlen::PlaybackUrls::catchupStartLabel(at("2024-03-05T20:30:00Z"), 60min), "2024-03-05:21-30");
}

TEST_F(CatchupUrls, ATimeshiftAddressCountsWholeMinutesFromTheStartMinuteInTheServersTime) {
    // The device runs on UTC, so a label of 23-30 for a start at 20:30 can only come from the
    // server's offset.
    TimeZoneScope zone("UTC");
    // The server's wall clock runs three hours ahead of UTC.
    server.setBody("", R"({"user_info":{"auth":1},"server_info":{"time_now":"2024-03-05 23:00:00",)"
                       R"("timestamp_now":1709668800}})");
    // The timestamp is 20:00 UTC and the server's clock reads 23:00, which gives an offset of 180
    // minutes.
    const PlaylistProfile p = xtreamOnServer();
    const QDateTime start = QDateTime::fromString("2024-03-05T20:30:45Z", Qt::ISODate);
    // The label has no seconds, so the stream starts at 20:30:00 and the 45 seconds before the
    // real start are added to the length, which is then rounded up. 45 s and 30 min make 30:45, so
    // 31; 45 s and 29:15 make exactly 30; 45 s and 1 ms make 1. Without the extra the programme's
    // end would be cut off.
    const struct {
        const char* what;
        std::chrono::milliseconds duration;
        bool forceTs;
        const char* file;
        QString tail;
    } cases[] = {
        {"20:30:45 for 30 minutes", 30min, false, "1234.ts", "/31/2024-03-05:23-30/1234.ts"},
        {"a duration ending on the minute", 29min + 15s, false, "1234.ts", "/30/2024-03-05:23-30/1234.ts"},
        {"under a minute", 1ms, false, "1234.ts", "/1/2024-03-05:23-30/1234.ts"},
        {"forced ts", 60min, true, "1234.m3u8", "/61/2024-03-05:23-30/1234.ts"},
        {"no forced ts", 60min, false, "1234.m3u8", "/61/2024-03-05:23-30/1234.m3u8"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Three archive days are given because a channel without any is refused before an address
        // is built.
        const QString url = resolved(urls->resolveCatchupUrl(liveRef(k.file, 3), start, k.duration, k.forceTs));
        EXPECT_EQ(url, server.server() + "/timeshift/user/pass" + k.tail);
    }
    // One clock request for the source, shared by every address.
    EXPECT_EQ(server.requestCount(""), 1);
    (void)p;
}

TEST_F(CatchupUrls, WithoutAServerClockTheLabelIsInTheDevicesTime) {
    // New York is five hours behind UTC on this date, so 20:30 becomes 15-30. That differs from
    // UTC and shows that the device's zone was used.
    TimeZoneScope zone("America/New_York");
    const QDateTime start = QDateTime::fromString("2024-03-05T20:30:00Z", Qt::ISODate);
    // Each answer leaves the server's offset unknown in its own way. In the second one the clock
    // reads 23:00 on the 6th at 20:00 UTC on the 5th, 27 hours ahead; no real zone is that far
    // off, so the value is thrown away. A failed clock request does not fail the address.
    const struct {
        const char* what;
        int status;
        QByteArray body;
    } cases[] = {
        {"no server_info", 200, R"({"user_info":{"auth":1}})"},
        {"a clock beyond 14 hours", 200,
         R"({"user_info":{"auth":1},"server_info":{"time_now":"2024-03-06 23:00:00","timestamp_now":1709668800}})"},
        {"the request fails", 500, "{}"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        server.setBody("", k.body, k.status);
        xtreamOnServer();  // a new generation: nothing cached
        EXPECT_EQ(resolved(urls->resolveCatchupUrl(liveRef("7.ts", 1), start, 30min, false)),
                  server.server() + "/timeshift/user/pass/30/2024-03-05:15-30/7.ts");
    }
}

TEST_F(CatchupUrls, CatchupOfAnythingButAnXtreamChannelWithArchiveDaysIsUnavailable) {
    server.setBody("", R"({"user_info":{"auth":1}})");
    const QDateTime start = QDateTime::fromString("2024-03-05T20:30:00Z", Qt::ISODate);
    const auto stbChannel = itemOf("live-5", MediaKind::live, StalkerUrl::live("5", std::nullopt), 3);
    // The items carry three archive days except in the case about missing days, so each refusal
    // comes from the point the case names.
    const struct {
        const char* what;
        PlaylistType type;
        MediaItemPtr item;
        std::chrono::milliseconds duration;
        QString code;
    } cases[] = {
        {"a movie", PlaylistType::xtream, itemOf("movie-1", MediaKind::movie, "oxlen-xtream://movie/1.mp4", 3), 30min,
         kUnavailable},
        {"a movie reference on a live item", PlaylistType::xtream,
         itemOf("live-1", MediaKind::live, "oxlen-xtream://movie/1.mp4", 3), 30min, kUnavailable},
        {"an M3U channel", PlaylistType::m3u, itemOf("live-1", MediaKind::live, "http://cdn.example/1.ts", 3), 30min,
         kUnavailable},
        {"an M3U channel on an Xtream source", PlaylistType::xtream,
         itemOf("live-1", MediaKind::live, "http://cdn.example/1.ts", 3), 30min, kUnavailable},
        {"a portal channel", PlaylistType::xtream, stbChannel, 30min, kUnavailable},
        {"a portal channel on its portal", PlaylistType::stb, stbChannel, 30min, kUnavailable},
        {"no catch-up days", PlaylistType::xtream, liveRef("1.ts", 0), 30min, kUnavailable},
        {"zero duration", PlaylistType::xtream, liveRef("1.ts", 3), 0ms, kUnavailable},
        {"negative duration", PlaylistType::xtream, liveRef("1.ts", 3), -1min, kUnavailable},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The server and the account are valid in each case, and a failure cannot come from
        // missing secrets.
        activate(profileOf("x", k.type, server.server()));
        storeAccount("x", test::FakeXtreamServer::kUser, test::FakeXtreamServer::kPass);
        EXPECT_EQ(codeOf(urls->resolveCatchupUrl(k.item, start, k.duration, false)), k.code);
    }
    session.setProfile(std::nullopt);
    EXPECT_EQ(codeOf(urls->resolveCatchupUrl(liveRef("1.ts", 3), start, 30min, false)), kUnavailable);

    // A reset running: unavailable, nothing asked.
    xtreamOnServer();
    session.enterReset();
    EXPECT_EQ(codeOf(urls->resolveCatchupUrl(liveRef("1.ts", 3), start, 30min, false)), kUnavailable);
    session.exitReset();
    // The count covers the table, the case without a source and the reset: they were all refused
    // before the server's clock was asked.
    EXPECT_EQ(server.requestCount(""), 0);

    // The source changes while the server clock is asked.
    xtreamOnServer();
    server.delay("", 200ms);
    auto late = urls->resolveCatchupUrl(liveRef("1.ts", 3), start, 30min, false);
    // The clock request is on its way when the generation changes. The address would have been
    // built with the account of a source that is no longer the active one, so it is refused.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("") > 0; }));
    activate(*session.profile());
    EXPECT_EQ(codeOf(late), kUnavailable);
}

TEST_F(CatchupUrls, ArchiveDaysComeFromTheItemElseFromTheCatalogsChannel) {
    // The movie has four archive days on purpose: an entry found under the right id must still be
    // a channel for its days to count.
    catalog.apply(MediaList{liveRef("9.ts", 5, "live-9"), itemOf("movie-9", MediaKind::movie, "u", 4)});
    // The item's own days win, so 2 is kept although the catalog says 5 for the same id. The
    // catalog is asked when the item has none, and the lookup goes by item id. Movies and sources
    // other than Xtream give 0 whatever the item says.
    const struct {
        const char* what;
        PlaylistType type;
        MediaItemPtr item;
        int days;
    } cases[] = {
        {"the item's own days", PlaylistType::xtream, liveRef("1.ts", 2, "live-9"), 2},
        {"the catalog's channel", PlaylistType::xtream, liveRef("9.ts", 0, "live-9"), 5},
        {"not in the catalog", PlaylistType::xtream, liveRef("1.ts", 0, "live-1"), 0},
        {"the catalog's item is no channel", PlaylistType::xtream, liveRef("1.ts", 0, "movie-9"), 0},
        {"a movie", PlaylistType::xtream, itemOf("live-9", MediaKind::movie, "u", 3), 0},
        {"an M3U source", PlaylistType::m3u, liveRef("1.ts", 2, "live-9"), 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        activate(profileOf("x", k.type, "http://panel.example"));
        EXPECT_EQ(urls->archiveDaysFor(*k.item), k.days);
    }
    session.setProfile(std::nullopt);
    EXPECT_EQ(urls->archiveDaysFor(*liveRef("1.ts", 2)), 0);
}

TEST_F(CatchupUrls, PastProgrammesAreAskedForTheStreamIdOverTheArchiveWindow) {
    // The listing is placed relative to the manual clock: the programme ran from two hours to one
    // hour ago, which is over and lies well inside the two days of archive.
    const qint64 nowS = clock.nowMs() / 1000;
    const QByteArray listing = QByteArray(R"({"epg_listings":[{"id":"1","title":"VGl0bGU=","start_timestamp":")") +
                               QByteArray::number(nowS - 7200) + R"(","stop_timestamp":")" +
                               QByteArray::number(nowS - 3600) + R"(","has_archive":1}]})";
    server.setBody("get_simple_data_table", listing);
    xtreamOnServer();

    // The address says stream 1 and the id says 42. The request has 42, so the number is taken
    // from the item id after its "live-" prefix.
    auto listed = urls->loadCatchupPrograms(liveRef("1.ts", 2, "live-42"));
    const auto programmes = test::value(listed);
    ASSERT_TRUE(programmes);
    EXPECT_EQ(programmes->size(), 1);
    const auto asked = server.requests("get_simple_data_table");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().target.find("stream_id=42"), std::string::npos) << asked.front().target;

    // No prefix, no days, no source: nothing asked.
    EXPECT_TRUE(test::value(urls->loadCatchupPrograms(liveRef("1.ts", 2, "42")))->isEmpty());
    // Without archive days there is no window to ask for, so the answer is an empty list and no
    // error.
    EXPECT_TRUE(test::value(urls->loadCatchupPrograms(liveRef("1.ts", 0, "live-42")))->isEmpty());
    // Kept as a copy, because the session's profile is cleared next and the later steps need the
    // same source back.
    const auto active = session.profile();
    session.setProfile(std::nullopt);
    EXPECT_TRUE(test::value(urls->loadCatchupPrograms(liveRef("1.ts", 2, "live-42")))->isEmpty());
    EXPECT_EQ(server.requestCount("get_simple_data_table"), 1);
    activate(*active);

    // The source changed meanwhile: an empty list.
    server.delay("get_simple_data_table", 200ms);
    auto stale = urls->loadCatchupPrograms(liveRef("1.ts", 2, "live-42"));
    // The second request has reached the server before the source is activated again, so its
    // answer belongs to the earlier generation and is dropped as an empty list.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount("get_simple_data_table") == 2; }));
    activate(*active);
    const auto dropped = test::value(stale);
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->isEmpty());

    // Errors of the request pass through.
    server.fail("get_simple_data_table", 500);
    // A failed request stays an error. An empty list would look like a channel that has no past
    // programmes.
    EXPECT_TRUE(test::sourceErrorOf(urls->loadCatchupPrograms(liveRef("1.ts", 2, "live-42"))));
}

// ---- Through the controller ----

class PlaybackThroughController : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    PlaybackThroughController() {
        // The controller is built over the test environment and never initialized, so these tests
        // run without an active source.
        AppEnvironment env = environment();
        controller = std::make_unique<oxlen::AppCore>(nullptr, crashReporting, env);
    }
    ~PlaybackThroughController() override { controller.reset(); }

    std::unique_ptr<oxlen::AppCore> controller;
};

TEST_F(PlaybackThroughController, PlayerCountsNeverGoBelowZero) {
    oxlen::PlaybackUrls& c = controller->playback();
    // A close without an open leaves the count at zero. Were it to become -1, the next open would
    // give 0 and a running player would count as none.
    c.playerClosed();
    EXPECT_EQ(c.openPlayerCount(), 0);
    c.playerOpened();
    c.playerOpened();
    c.playerClosed();
    EXPECT_EQ(c.openPlayerCount(), 1);
    // The count is 1 here and two closes follow, so the second of them meets the lower limit
    // again.
    c.playerClosed();
    c.playerClosed();
    EXPECT_EQ(c.openPlayerCount(), 0);
}

TEST_F(PlaybackThroughController, DownloadsResolveTheirAddressesThroughTheRealResolver) {
    oxlen::AppCore& c = *controller;
    const MediaItemPtr m3u = itemOf("m", MediaKind::movie, "http://cdn.example/m.mp4|User-Agent=VLC");
    // The download side reaches the resolver through the callback the controller gives it. The cut
    // pipe options show that the address went through the resolver and was not passed on as
    // stored.
    EXPECT_EQ(test::value(c.downloadController().resolveMediaUrl(m3u)),
              std::optional<QString>("http://cdn.example/m.mp4"));
    // Without an Xtream source a reference is never turned into an address.
    EXPECT_EQ(codeOf(c.downloadController().resolveMediaUrl(liveRef("1.ts"))), kUnavailable);
    // The address is a plain one that would resolve without a source, as above. It is refused
    // because the owner is named and is not the active source.
    EXPECT_EQ(codeOf(c.playback().resolvePlaybackUrl(m3u, QStringLiteral("gone"))), kUnavailable);
    EXPECT_EQ(c.playback().archiveDaysFor(*liveRef("1.ts", 3)), 0);
}

}  // namespace
