/*
 * Runs LibraryFacade over a real AppCore and checks catalog filtering, portal browsing, guide
 * sources, watch state, user lists and the continue-watching row. Tests first activate a source,
 * then put a catalog in the index and a watch state in the favorites controller, and read the
 * results through the facade. The fixture's facade shares the controller's parts but takes series
 * details and feature counts from the test. Two numbers decide what is out of date: the session's
 * generation, which grows with each activation, and the episode revision, which the test raises by
 * hand.
 */
#include "core/services/app/library_facade.h"

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/playback_urls.h"
#include "core/services/library/category_layout.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/stalker/stb_search_source.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"

#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"

#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

using namespace oxlen;
using namespace std::chrono_literals;

namespace {

constexpr MediaKind kLive = MediaKind::live;
constexpr MediaKind kMovie = MediaKind::movie;
constexpr MediaKind kSeries = MediaKind::series;
constexpr MediaKind kEpisode = MediaKind::episode;

// An item on the media server unless its address is given ("u" stands for none).
MediaItemPtr item(const QString& id, MediaKind kind, const QString& group = QStringLiteral("G"),
                  std::optional<QString> parent = std::nullopt, const QString& url = QStringLiteral("u")) {
    // The marker "u" leaves the empty string free to mean an item without an address, which the
    // continue-watching tests need.
    return test::item(id, kind,
                      {.url = url == QStringLiteral("u") ? QStringLiteral("http://media.example/") + id : url,
                       .group = group,
                       .parentId = std::move(parent)});
}

// The series id is stored as the parent id exactly as given. It may be a catalog id such as "s1"
// or an account's bare number such as "7".
MediaItemPtr episode(const QString& id, const QString& series, const QString& name = {}) {
    return test::episode(
        id, series,
        {.name = name, .url = QStringLiteral("http://media.example/") + id, .group = QStringLiteral("Dizi")});
}

// Keeps the order, so tests that compare these lists also check the sorting.
QStringList ids(const MediaList& items) {
    QStringList out;
    for (const MediaItemPtr& i : items) out.append(i->id());
    return out;
}

QStringList sorted(QSet<QString> set) {
    QStringList out(set.begin(), set.end());
    out.sort();
    return out;
}

// Without an endpoint the profile gets a plain http address under its own id, so two profiles
// differ in more than the id.
PlaylistProfile profile(const QString& id, PlaylistType type, const QString& endpoint = {}) {
    PlaylistProfile p;
    p.id = id;
    p.name = id;
    p.type = type;
    p.endpoint = endpoint.isEmpty() ? QStringLiteral("http://panel.example/") + id : endpoint;
    return p;
}

// Gives nothing when the future did not end with an ExtraListException, so a comparison with an
// expected error then fails instead of throwing out of the test.
template <class T>
std::optional<ExtraListError> listErrorOf(QFuture<T> future) {
    const auto e = test::errorAs<ExtraListException>(future);
    return e ? std::optional(e->error()) : std::nullopt;
}

// The controller over SQLite preferences in a temporary folder and a keyring in memory, and a
// second facade over the controller's own parts whose series-detail reads and feature counts the
// test scripts and records.
class LibraryFacadeTest : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // Builds the controller first, as the facade's parts refer to it. Lists, layout and portal
    // browser are passed as functions that are asked when needed, while session, catalog and
    // favorites are handed over directly.
    LibraryFacadeTest() {
        AppEnvironment env = environment();
        controller = std::make_unique<AppCore>(nullptr, crashReporting, env);
        facade = std::make_unique<oxlen::LibraryFacade>(LibraryFacadeParts{
            .session = c().session(),
            .catalog = c().catalogIndex(),
            .visible = c().visibleCatalog(),
            .favorites = c().favorites(),
            .store = c().store(),
            .extraLists = [this]() -> ExtraLists& { return c().extraLists(); },
            .categoryLayout = [this]() -> CategoryLayout& { return c().categoryLayout(); },
            .stbVod = [this]() -> StbVodBrowser& { return c().stbVod(); },
            .changes = c().state(),
            .changeCount = [this] { return c().state().changeCount(); },
            .notify = [this] { c().notify(AppDomain::watchState); },
            .details =
                {
                    .episodeRevision = [this] { return episodeRevision; },
                    .cachedEpisodesIfCurrent = [this](const QString& profileId,
                                                      const QString& seriesId) -> std::optional<MediaList> {
                        // Cache entries are found by "profile/series", so the same series id under
                        // another profile is a different entry.
                        const auto it = cachedEpisodes.find(profileId + u'/' + seriesId);
                        if (it == cachedEpisodes.end()) return std::nullopt;
                        return it->second;
                    },
                    .cachedEpisodesOf = [this](const QString& profileId,
                                               const QString& seriesId) -> std::optional<MediaList> {
                        // Reads the same map as the lookup above. In these tests an entry that
                        // exists therefore counts as current too.
                        const auto it = cachedEpisodes.find(profileId + u'/' + seriesId);
                        if (it == cachedEpisodes.end()) return std::nullopt;
                        return it->second;
                    },
                    .withDynamicEpisodeParents =
                        [](const QString& profileId, const QSet<QString>& watched) {
                            // Adds an id that no catalog here contains. When it turns up in
                            // watchedIdSet(), the facade has sent the watched ids through this
                            // function with the active profile's id.
                            QSet<QString> out = watched;
                            out.insert(QStringLiteral("parent-of-") + profileId);
                            return out;
                        },
                    .loadSeriesEpisodes = [](const MediaItemPtr&) { return readyFuture(MediaList()); },
                    .loadXtreamDetails =
                        [](const MediaItemPtr&) { return readyFuture(std::optional<XtreamDetails>()); },
                },
            .mark = [this](UsageFeature feature) { marks.append(usageFeatureKey(feature)); },
        });
    }
    // Releases the facade before the controller it refers to.
    ~LibraryFacadeTest() override {
        facade.reset();
        controller.reset();
    }

    AppCore& c() { return *controller; }
    oxlen::LibraryFacade& f() { return *facade; }
    // The controller's own session: start-up and the source operations set it.
    AppSession& session() { return const_cast<AppSession&>(c().session()); }
    // Profile first, then the generation, and the notification last, so that listeners already see
    // the new source. Activating the same profile again still raises the generation, and several
    // tests use that to make running work out of date.
    void activate(const PlaylistProfile& p) {
        session().setProfile(p);
        session().bumpProfile();
        c().notify(AppDomain::source);
    }
    // An active source whose user lists and layout are loaded (empty).
    void activateLoaded(const PlaylistProfile& p) {
        activate(p);
        // The lists load in the background, and knownIdsOf() gives no value until they are there.
        // Adding or creating before that point would test the loading state and not the rule in
        // question.
        ASSERT_TRUE(test::waitUntil([&] { return c().extraLists().knownIdsOf(p.id, {}).has_value(); }));
    }
    // Replaces the whole catalog and sends no notification, so results that depend on it must
    // notice the change themselves.
    void catalog(MediaList items) { c().catalogIndex().apply(std::move(items)); }
    void watch(const QStringList& recent, const ResumePositions& positions, const QStringList& watched = {},
               const QStringList& watchlist = {}) {
        // Replaces the watch state of the active profile, so it belongs after activate(). The
        // recent list is in order of last play, newest first.
        c().favorites().initialize(session().profileId(), recent, positions, watched, watchlist);
    }

    std::unique_ptr<AppCore> controller;

    // Must be raised whenever cachedEpisodes changes, as the facade keeps its built row while this
    // number stays the same.
    qint64 episodeRevision = 0;
    std::map<QString, MediaList> cachedEpisodes;  // "<profile>/<series>"
    // Usage keys in the order they were counted, through the fixture's facade only.
    QStringList marks;
    std::unique_ptr<oxlen::LibraryFacade> facade;
};

// ---- Catalog, groups and the cleartext notice ----

TEST_F(LibraryFacadeTest, HiddenGroupsFilterEveryKindButEpisodesWhichFollowTheirSeriesOnlyInSearch) {
    activateLoaded(profile("a", PlaylistType::m3u));
    catalog({item("l1", kLive, "Haber"), item("l2", kLive, "Spor"), item("m1", kMovie, "Aksiyon"),
             item("m2", kMovie, "Dram"), item("s1", kSeries, "Gizli"), item("s2", kSeries, "Açık"), episode("e1", "s1"),
             episode("e2", "s2")});
    // The first list holds the hidden groups, the second the order in which the groups are shown.
    test::await(f().setCategoryLayout(kSeries, {"Gizli"}, {"Açık", "Gizli"}));
    test::await(f().setCategoryLayout(kMovie, {"Dram"}, {"Dram", "Aksiyon"}));

    EXPECT_EQ(ids(*f().visibleOfKind(kMovie)), (QStringList{"m1"}));
    EXPECT_EQ(ids(*f().visibleOfKind(kSeries)), (QStringList{"s2"}));
    EXPECT_EQ(ids(*f().visibleOfKind(kLive)), (QStringList{"l1", "l2"}));
    // Asked for by kind, both episodes come back, although the series of e1 is in a hidden group.
    // The combined catalog below drops e1 together with s1.
    EXPECT_EQ(ids(*f().visibleOfKind(kEpisode)), (QStringList{"e1", "e2"}));  // never filtered
    EXPECT_EQ(ids(*f().visibleCatalog()), (QStringList{"l1", "l2", "m1", "s2", "e2"}));
    EXPECT_EQ(f().groupsFor(kMovie), (QStringList{"Aksiyon"}));
    // This list is for editing the layout: it includes hidden groups and follows the saved order,
    // which puts "Dram" before "Aksiyon".
    EXPECT_EQ(f().allGroupsFor(kMovie), (QStringList{"Dram", "Aksiyon"}));
    EXPECT_EQ(sorted(f().hiddenGroupsFor(kSeries)), (QStringList{"Gizli"}));
    EXPECT_TRUE(f().isGroupHidden(kSeries, "Gizli"));
    EXPECT_EQ(f().catalogGroupsFor(kLive), (QStringList{"Haber", "Spor"}));
    // Counts the items of a hidden group too, so the layout editor can show how much it holds.
    EXPECT_EQ(f().countForGroup(kMovie, "Dram"), 1);
    EXPECT_EQ(f().countForGroup(kLive, "Dram"), 0);
    // Episode e9 is not in the catalog; its series is found through the parent id alone.
    EXPECT_EQ(f().parentSeriesOf(*episode("e9", "s2")), c().catalogIndex().byId("s2"));
    EXPECT_EQ(marks, (QStringList{"category_edit", "category_edit"}));

    // Showing a group again changes the hidden set but is not counted as an edit, and neither is
    // the reset below.
    test::await(f().showCategoryGroup(kMovie, "Dram"));
    EXPECT_EQ(ids(*f().visibleOfKind(kMovie)), (QStringList{"m1", "m2"}));  // catalog order
    test::await(f().resetCategoryLayout(kSeries));
    EXPECT_EQ(ids(*f().visibleOfKind(kSeries)), (QStringList{"s1", "s2"}));
    EXPECT_EQ(marks.size(), 2);  // only a saved layout counts as an edit
}

TEST_F(LibraryFacadeTest, AFailedLayoutSaveCountsNoEdit) {
    // There is no active source to save a layout for. The call returns a future, and the error
    // arrives through it instead of being thrown here.
    auto noSource = f().setCategoryLayout(kMovie, {"A"}, {"A"});
    ASSERT_TRUE(test::waitFor(noSource));
    // waitForFinished() rethrows the stored exception. The count stays at zero because an edit is
    // counted after a successful save.
    EXPECT_THROW(noSource.waitForFinished(), CategoryLayoutStateError);
    EXPECT_TRUE(marks.isEmpty());
}

TEST_F(LibraryFacadeTest, OnlyAPlainHttpEndpointCountsAsCleartext) {
    const struct {
        const char* endpoint;
        bool cleartext;
    } cases[] = {
        {"http://panel.example", true},
        {"   HTTP://Panel.example:8080/", true},
        {"Http://x", true},
        {"https://panel.example", false},
        {"  HTTPS://panel.example", false},
        {"local-file", false},
        {"httpx://panel.example", false},
        {"panel.example", false},
    };
    EXPECT_FALSE(f().sourceUsesCleartextHttp());
    EXPECT_FALSE(f().hasProfile());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.endpoint);
        // Only the profile is replaced, without a new generation or a notification, so the answer
        // has to come from the current endpoint each time.
        session().setProfile(profile("a", PlaylistType::xtream, QString::fromUtf8(k.endpoint)));
        EXPECT_TRUE(f().hasProfile());
        EXPECT_EQ(f().sourceUsesCleartextHttp(), k.cleartext);
    }
}

// ---- The portal's lazy kinds and its search ----

class StbLibraryFacade : public LibraryFacadeTest {
protected:
    // The portal's answers and the login data are prepared before any test starts it. Lists have
    // pages of 10, so 3 movies and 2 series each fit on one page, and a list given with a
    // parameter such as "search" answers just the requests that carry it.
    StbLibraryFacade() {
        portal.setData("vod", "get_categories",
                       R"([{"id":"*","title":"All"},{"id":"5","title":"Aksiyon"},{"id":"6","title":"Dram"}])");
        portal.setPagedList("vod", "get_ordered_list", {test::FakeStalkerPortal::numberedItems(3, "m"), 10});
        portal.setData("series", "get_categories", R"([{"id":"20","title":"Komedi"}])");
        portal.setPagedList("series", "get_ordered_list", {test::FakeStalkerPortal::numberedItems(2, "s"), 10});
        // Search hits: two movies, one in a group the user hides, and one series.
        portal.setPagedList(
            "vod", "get_ordered_list",
            {{R"({"id":"h1","name":"Hit 1","category_id":"5"})", R"({"id":"h2","name":"Hit 2","category_id":"6"})"},
             10},
            "search", "hit");
        portal.setPagedList("series", "get_ordered_list", {{R"({"id":"k1","name":"Hit dizi","category_id":"20"})"}, 10},
                            "search", "hit");
        // The keys begin with the profile id, so startPortal() has to use the same "p1" to find
        // the portal address and the device's MAC.
        keyring.values.insert("p1:stb_portal", portal.portal("/stalker_portal/c/"));
        keyring.values.insert("p1:stb_mac", QString::fromLatin1(test::FakeStalkerPortal::kMac));
    }
    ~StbLibraryFacade() override {
        // Answers still held back are let go first, then the browser is stopped. This runs before
        // the base destructor takes the controller away.
        portal.stopHolding();
        if (controller) c().stbVod().stop();
    }
    void startPortal() {
        activateLoaded(profile("p1", PlaylistType::stb, portal.portal("/stalker_portal/c/")));
        // The browser is started for the profile that is already active. A section status is empty
        // when that section's categories have loaded, so waiting for both leaves a settled portal.
        c().stbVod().start("p1");
        ASSERT_TRUE(test::waitUntil([&] { return !f().stbSectionStatus(kMovie) && !f().stbSectionStatus(kSeries); }));
    }
    test::FakeStalkerPortal portal;
};

TEST_F(StbLibraryFacade, LazyKindsListThePortalsCategoriesBeforeAnyItemIsLoaded) {
    // Lazy means that a portal's movies and series are fetched page by page instead of being in
    // the catalog. Live channels and the other source types are not handled that way.
    const struct {
        PlaylistType type;
        MediaKind kind;
        bool lazy;
    } cases[] = {
        {PlaylistType::stb, kMovie, true},     {PlaylistType::stb, kSeries, true},
        {PlaylistType::stb, kLive, false},     {PlaylistType::stb, kEpisode, false},
        {PlaylistType::xtream, kMovie, false}, {PlaylistType::m3u, kSeries, false},
    };
    EXPECT_FALSE(f().isStbLazyKind(kMovie));  // no source
    for (const auto& k : cases) {
        session().setProfile(profile("x", k.type));
        EXPECT_EQ(f().isStbLazyKind(k.kind), k.lazy) << int(k.type) << "/" << int(k.kind);
    }

    startPortal();
    catalog({item("l1", kLive, "Ulusal"), item("l2", kLive, "Spor")});
    // The order list is empty here, so hiding a group does not require an arrangement of all
    // groups.
    test::await(f().setCategoryLayout(kMovie, {"Dram"}, {}));
    EXPECT_TRUE(c().catalogIndex().ofKind(kMovie)->empty());
    // The catalog has no movies at all, so this name can only come from the portal's category
    // list. "Dram" is hidden and the "*" entry is not offered as a group.
    EXPECT_EQ(f().catalogGroupsFor(kMovie), (QStringList{"Aksiyon"}));
    EXPECT_EQ(f().catalogGroupsFor(kSeries), (QStringList{"Komedi"}));
    // Live groups come from the catalog and are sorted by name; in the catalog "Ulusal" was first.
    EXPECT_EQ(f().catalogGroupsFor(kLive), (QStringList{"Spor", "Ulusal"}));
    EXPECT_EQ(f().stbLoadPercent(), std::nullopt);
    EXPECT_FALSE(f().retryStbSections());  // nothing failed
}

TEST_F(StbLibraryFacade, AGroupsPagesAndASearchsPagesComeThroughTheirOwnLists) {
    // Twelve films with 10 to a page make two pages, the second with 2 items, so one failed page
    // can be placed between them.
    std::vector<QByteArray> action;
    for (int i = 1; i <= 12; ++i)
        action.push_back(QStringLiteral(R"({"id":"a%1","name":"Film %1","category_id":"5"})").arg(i).toUtf8());
    portal.setPagedList("vod", "get_ordered_list", {action, 10}, "category", "5");
    startPortal();
    // The view has to be asked for again after each wait, as a finished page comes with a new
    // view. EXPECT is used because an ASSERT cannot leave a lambda that returns a value.
    const auto settled = [&](const std::optional<QString>& group, const QString& search) {
        EXPECT_TRUE(test::waitUntil([&] { return !f().stbBrowse(kMovie, group, search)->loading; }));
        return f().stbBrowse(kMovie, group, search);
    };
    // Counts the requests made for category 5, failed ones included, so the test can tell a
    // repeated request from a reused page.
    const auto categoryPages = [&] {
        int pages = 0;
        for (const auto& seen : portal.requests())
            if (seen.action == "get_ordered_list" && seen.param("category") == "5") ++pages;
        return pages;
    };

    StbBrowseViewPtr group = settled(QStringLiteral("Aksiyon"), {});
    EXPECT_EQ(group->items.size(), 10u);
    EXPECT_FALSE(group->exhausted);
    // One character does not start a search, so the same view object of the group is returned.
    EXPECT_EQ(f().stbBrowse(kMovie, QStringLiteral("Aksiyon"), QStringLiteral("h")), group);  // too short to search

    // Makes the next page request fail. The view then reports the failure but keeps its first 10
    // items, and the count of 2 is the first page plus the failed one.
    portal.failNext("get_ordered_list", 1, 404);
    f().stbLoadMore(kMovie, QStringLiteral("Aksiyon"), {});
    group = settled(QStringLiteral("Aksiyon"), {});
    EXPECT_TRUE(group->failed);
    EXPECT_EQ(group->items.size(), 10u);
    EXPECT_EQ(categoryPages(), 2);

    // Asks for the failed page again and not from the start: one more request brings the total to
    // 3, and 10 + 2 items complete the list.
    f().stbRetryPage(kMovie, QStringLiteral("Aksiyon"), {});
    group = settled(QStringLiteral("Aksiyon"), {});
    EXPECT_FALSE(group->failed);
    EXPECT_TRUE(group->exhausted);
    EXPECT_EQ(group->items.size(), 12u);
    EXPECT_EQ(categoryPages(), 3);

    // A search text of two characters or more names the search list, whatever the group.
    const StbBrowseViewPtr hits = settled(QStringLiteral("Aksiyon"), QStringLiteral("hit"));
    // Both hits appear, including the one in "Dram", as no group is hidden in this test. The
    // unchanged page count below shows that the search did not touch the group's list.
    EXPECT_EQ(ids(hits->items), (QStringList{"stb-movie-h1", "stb-movie-h2"}));
    EXPECT_EQ(categoryPages(), 3);
}

TEST_F(StbLibraryFacade, TheSearchSourceAsksThePortalFromTwoCharactersAndKeepsItsListWhileTheHitsStay) {
    EXPECT_EQ(f().stbSearchSource(), nullptr);  // no source
    session().setProfile(profile("x", PlaylistType::xtream));
    EXPECT_EQ(f().stbSearchSource(), nullptr);
    startPortal();
    // The pointer is the same at each call, so a screen may hold on to it and add its listener
    // once.
    StbSearchSource* search = f().stbSearchSource();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(f().stbSearchSource(), search);  // the one source
    test::await(f().setCategoryLayout(kMovie, {"Dram"}, {}));

    int heard = 0;
    const auto listener = search->addListener([&] { ++heard; });
    // Clears the requests of the start-up, so that the count below covers the search alone.
    portal.clearRecord();
    // The text is trimmed before it is measured: " h " is one character. Such texts all share one
    // empty list object.
    const SharedMediaList none = search->resultsFor(" h ");
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(search->resultsFor(""), none);
    // Gives a request that should not exist time to reach the portal before the count is read.
    test::spin(20ms);
    EXPECT_EQ(portal.count("get_ordered_list"), 0);  // a one-character text asks nothing

    // The first call starts the search and returns what is there so far, so the test keeps asking.
    // Two hits are h1 and k1; h2 belongs to the hidden "Dram".
    ASSERT_TRUE(test::waitUntil([&] { return search->resultsFor("  hit ")->size() == 2; }));
    const SharedMediaList hits = search->resultsFor("hit");
    EXPECT_EQ(ids(*hits), (QStringList{"stb-movie-h1", "stb-series-k1"}));  // Dram is hidden
    // Trimmed texts that are equal share one list object, so a view can compare pointers to see
    // whether its rows changed.
    EXPECT_EQ(search->resultsFor(" hit"), hits);
    EXPECT_GT(heard, 0);  // the pages came with the controller's notifications
    const int before = heard;
    search->removeListener(listener);
    // A notification after removal must not reach the listener, and the unchanged counter shows it
    // did not.
    c().notify(AppState::kAllDomains);
    EXPECT_EQ(heard, before);

    test::await(f().showCategoryGroup(kMovie, "Dram"));
    EXPECT_EQ(search->resultsFor("hit")->size(), 3u);
    // With "Dram" visible the third hit appears in a new list object, so a view comparing pointers
    // notices.
    EXPECT_NE(search->resultsFor("hit"), hits);
}

// ---- Guide source ----

TEST_F(LibraryFacadeTest, TheGuideFollowsTheSourceKind) {
    // A portal and a local playlist file have no guide here. A playlist loaded from an address may
    // have one, so endpoint and type together decide for playlists.
    const struct {
        const char* what;
        PlaylistType type;
        const char* endpoint;
        TvGuideSourceKind kind;
    } cases[] = {
        {"xtream", PlaylistType::xtream, "http://panel.example", TvGuideSourceKind::xtream},
        {"portal", PlaylistType::stb, "http://portal.example/c/", TvGuideSourceKind::none},
        {"playlist file", PlaylistType::m3u, "local-file", TvGuideSourceKind::none},
        {"playlist address", PlaylistType::m3u, "http://iptv.example/list.m3u", TvGuideSourceKind::m3u},
    };
    EXPECT_EQ(f().tvGuideSourceRef(), std::nullopt);
    EXPECT_EQ(test::await(f().tvGuideSource()).has_value(), false);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        activate(profile("a", k.type, QString::fromUtf8(k.endpoint)));
        const auto ref = f().tvGuideSourceRef();
        ASSERT_TRUE(ref);
        // The generation is part of the reference, so a guide fetched for an earlier activation of
        // the same profile can be told apart.
        EXPECT_EQ(*ref, (TvGuideSourceRef{"a", session().profileGeneration(), k.kind}));
        // Here the full source is read just for the kinds without a guide. The other kinds need
        // stored secrets or addresses, which the next tests provide.
        if (k.kind == TvGuideSourceKind::none) {
            EXPECT_FALSE(test::await(f().tvGuideSource()));
        }
    }
}

TEST_F(LibraryFacadeTest, AnXtreamGuideNeedsBothSecretsAndTheSameSourceAfterTheRead) {
    const PlaylistProfile x = profile("x", PlaylistType::xtream, "http://panel.example:8080");
    const struct {
        const char* what;
        QString user, pass;
        bool switchMeanwhile;
        bool source;
    } cases[] = {
        {"both secrets", "ali", "s3cret", false, true},
        {"no password", "ali", "", false, false},
        {"no user", "", "s3cret", false, false},
        {"the source changed while reading", "ali", "s3cret", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Without this the secrets of the case before would still be there and hide a missing one.
        keyring.values.clear();
        test::await(c().store().saveProfile(
            x, [] { return true; }, k.user, k.pass));
        activate(x);
        // The read is started before the switch and awaited after it, so the check on the
        // generation has to come when the secrets arrive.
        auto pending = f().tvGuideSource();
        if (k.switchMeanwhile) activate(x);  // the same id again is another generation
        const std::optional<TvGuideSource> got = test::await(pending);
        ASSERT_EQ(got.has_value(), k.source);
        if (!got) continue;
        EXPECT_EQ(got->kind, TvGuideSourceKind::xtream);
        EXPECT_EQ(got->profileId, "x");
        // A result is accepted only if the generation at the end is the one the read started with.
        EXPECT_EQ(got->generation, session().profileGeneration());
        EXPECT_EQ(got->server, "http://panel.example:8080");
        EXPECT_EQ(got->username, "ali");
        EXPECT_EQ(got->password, "s3cret");
    }
    keyring.unavailable = true;  // the store's failure is passed on
    auto failed = f().tvGuideSource();
    ASSERT_TRUE(test::waitFor(failed));
    // The error must not be turned into "no guide", as the two mean different things to the
    // caller.
    EXPECT_ANY_THROW(failed.waitForFinished());
}

TEST_F(LibraryFacadeTest, APlaylistGuideUsesTheStoredAddressAndNeverAMaskedOne) {
    // The asterisks stand where the login data were, so this address is fit for display but not
    // for a request.
    const PlaylistProfile m = profile("m", PlaylistType::m3u, "http://iptv.example/get.php?username=***&password=***");
    activate(m);
    EXPECT_FALSE(test::await(f().tvGuideSource()));  // only the masked address is known
    // The full address is stored under the profile id, apart from the profile, and is preferred to
    // the endpoint.
    test::await(c().store().saveM3uEndpoint("m", "http://iptv.example/get.php?username=ali&password=s3cret"));
    const auto got = test::await(f().tvGuideSource());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, TvGuideSourceKind::m3u);
    EXPECT_EQ(got->m3uUrl, "http://iptv.example/get.php?username=ali&password=s3cret");

    const PlaylistProfile plain = profile("p", PlaylistType::m3u, "http://iptv.example/list.m3u");
    activate(plain);
    // Nothing is stored for "p". Its endpoint has no masked part, so it is used as it is.
    EXPECT_EQ(test::await(f().tvGuideSource())->m3uUrl, "http://iptv.example/list.m3u");
}

TEST_F(LibraryFacadeTest, APlaylistGuideWaitsForEveryUpgradeProbeOfItsSource) {
    const PlaylistProfile m = profile("m", PlaylistType::m3u, "http://iptv.example/list.m3u");
    const struct {
        const char* what;
        bool upgradedMeanwhile;
        bool fails;
    } cases[] = {
        {"the probe keeps the playlist", false, false},
        {"a failed probe still ends the wait", false, true},
        {"the upgrade finished meanwhile: a new generation", true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts with a new generation, which the third case then raises once more while
        // the guide waits.
        activate(m);
        QPromise<void> first, second;
        first.start();
        second.start();
        f().addUpgradeProbe("m", first.future());
        f().addUpgradeProbe("m", second.future());  // a second probe of the id waits for both
        // A probe of another profile must not hold up or end this wait.
        f().addUpgradeProbe("other", QFuture<void>());
        auto pending = f().tvGuideSource();
        first.finish();
        // Lets continuations run after the first probe ended. A guide that waited for one probe
        // alone would be finished by now.
        test::spin(5ms);
        EXPECT_FALSE(pending.isFinished());
        // An upgrade changes the source, so the guide that was asked for belongs to an old
        // generation and comes back empty.
        if (k.upgradedMeanwhile) activate(m);
        // The exception is set before finish(), as a finished promise takes no more results. The
        // guide is expected all the same, because a failed probe leaves the playlist as it was.
        if (k.fails) second.setException(std::make_exception_ptr(std::runtime_error("probe")));
        second.finish();
        const auto got = test::await(pending);
        EXPECT_EQ(got.has_value(), !k.upgradedMeanwhile);
        // Probes are dropped when they end. The removal may come a little after the guide's
        // result, so it is waited for.
        EXPECT_TRUE(test::waitUntil([&] { return !f().hasUpgradeProbe("m"); }));  // ended and removed
    }
}

TEST_F(LibraryFacadeTest, AProbeAddedWhileAGuideWaitsIsAwaitedToo) {
    activate(profile("m", PlaylistType::m3u, "http://iptv.example/list.m3u"));
    QPromise<void> first, later;
    first.start();
    later.start();
    f().addUpgradeProbe("m", first.future());
    auto pending = f().tvGuideSource();
    // Added when the guide is already waiting on the first probe. After each wait it must look
    // again for open probes, and a list copied at the start would miss this one.
    f().addUpgradeProbe("m", later.future());
    first.finish();
    test::spin(5ms);
    EXPECT_FALSE(pending.isFinished());
    later.finish();
    EXPECT_TRUE(test::await(pending));
}

// ---- Watch state ----

TEST_F(LibraryFacadeTest, ResumePositionsBelowFiveWholeSecondsAreIgnoredAndZeroDeletes) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("m1", kMovie), item("l1", kLive)});
    // Positions are counted in whole seconds for the limit but stored in milliseconds: 4,999,999
    // microseconds is still 4 seconds and ignored, while 7,999,999 is stored as 7999. Exactly zero
    // is a request to delete, unlike one microsecond, which changes nothing.
    const struct {
        const char* what;
        const char* id;
        std::chrono::microseconds position;
        qint64 stored;  // from 60 s before
    } cases[] = {
        {"4.9 s: nothing", "m1", 4900ms, 60000},
        {"4.999999 s: nothing", "m1", 4999999us, 60000},
        {"a microsecond: nothing", "m1", 1us, 60000},
        {"negative: nothing", "m1", -10s, 60000},
        {"zero deletes", "m1", 0us, 0},
        {"5 s saves", "m1", 5s, 5000},
        {"truncated to whole ms", "m1", 7999999us, 7999},
        {"live: nothing", "l1", 90s, 60000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Puts the position back to 60 seconds for each case, so "ignored" shows as 60000 and
        // "deleted" as 0.
        watch({}, {{k.id, 60000}});
        const MediaItemPtr target = c().catalogIndex().byId(k.id);
        test::await(f().saveResumePosition(*target, k.position, c().playback().createOwnershipToken()));
        EXPECT_EQ(f().resumePosition(*target), k.stored);
        // A deleted entry is absent from the map, and value() then gives the default 0.
        EXPECT_EQ(f().resumePositions().value(k.id, 0), k.stored);
    }
}

TEST_F(LibraryFacadeTest, APlayersWritesAreDroppedOnceItsSourceWasSwitchedAway) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("m1", kMovie)});
    // The token remembers the source that was active when playback began. It is taken before the
    // switch and used after it.
    const OwnershipToken onA = c().playback().createOwnershipToken();
    activate(profile("b", PlaylistType::m3u));  // the new source has an item with the same id
    watch({}, {});
    const MediaItemPtr m1 = c().catalogIndex().byId("m1");
    // The version catches a write that the values alone would not show, such as one that stores
    // what was already there.
    const qint64 version = c().favorites().stateVersion();

    test::await(f().saveResumePosition(*m1, 60s, onA));
    test::await(f().markPlayed(*m1, onA));
    test::await(f().markWatched(*m1, onA));
    EXPECT_EQ(f().resumePosition(*m1), 0);
    EXPECT_TRUE(f().recent().empty());
    EXPECT_FALSE(f().isWatched(*m1));
    EXPECT_EQ(c().favorites().stateVersion(), version);

    // A playback of another source's download never writes either.
    const OwnershipToken foreign = c().playback().createPlaybackOwnershipToken(QString("a"));
    // This token was made while "b" was active but for a playback owned by "a", so it is refused
    // although no switch took place.
    test::await(f().saveResumePosition(*m1, 60s, foreign));
    EXPECT_EQ(f().resumePosition(*m1), 0);

    // The current token, or none, writes.
    test::await(f().saveResumePosition(*m1, 60s, c().playback().createOwnershipToken()));
    // No token means no ownership check, for callers that act on the active source and have no
    // player.
    test::await(f().markPlayed(*m1, std::nullopt));
    test::await(f().markWatched(*m1, c().playback().createOwnershipToken()));
    EXPECT_EQ(f().resumePosition(*m1), 60000);
    EXPECT_EQ(ids(f().recent()), (QStringList{"m1"}));
    EXPECT_TRUE(f().isWatched(*m1));
    // The second id comes from the fixture's scripted parent function and shows that the facade
    // merged it in.
    EXPECT_EQ(sorted(f().watchedIdSet()), (QStringList{"m1", "parent-of-b"}));  // with the detail cache's parents
}

TEST_F(LibraryFacadeTest, AnEpisodeGoesOnTheWatchlistAsItsSeriesOnlyWhenTheCatalogHasIt) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("s1", kSeries), item("m1", kMovie), episode("e1", "s1"), episode("e2", "gone"), item("x", kMovie)});
    const struct {
        const char* what;
        MediaItemPtr target;
        WatchlistToggle result;
        QStringList listed;
    } cases[] = {
        {"series not in the catalog", episode("e2", "gone"), WatchlistToggle::notApplied, {}},
        {"a parent id that is a movie", episode("e3", "m1"), WatchlistToggle::notApplied, {}},
        {"the episode puts its series on", episode("e1", "s1"), WatchlistToggle::added, {"s1"}},
        {"the series itself takes it off", item("s1", kSeries), WatchlistToggle::removed, {}},
        {"a movie toggles its own id", item("m1", kMovie), WatchlistToggle::added, {"m1"}},
        {"an episode without a parent toggles its own id", item("e9", kEpisode), WatchlistToggle::added, {"m1", "e9"}},
    };
    // Set once before the loop, as each case expects the list left by the one before.
    watch({}, {});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(test::await(f().toggleWatchlist(*k.target)), k.result);
        EXPECT_EQ(f().watchlistIds(), k.listed);
    }
    // One entry each for s1, m1 and e9; neither the removal nor the refused toggles add one.
    EXPECT_EQ(marks, (QStringList{"watchlist", "watchlist", "watchlist"}));  // each add, never a removal
    // The lookup compares the parent id alone and does not ask whether it names a series, unlike
    // the toggle. That is why an episode with the parent m1 counts as listed here.
    EXPECT_TRUE(f().isInWatchlist(*episode("e5", "m1")));                    // tested by its parent id
    EXPECT_FALSE(f().isInWatchlist(*item("s1", kSeries)));
    // The id e9 stays in the id list, but the catalog has no such item to show.
    EXPECT_EQ(ids(f().watchlist()), (QStringList{"m1"}));  // ids the catalog lacks are not listed
}

TEST_F(LibraryFacadeTest, TheClearingsEmptyTheirPartAndNotify) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("m1", kMovie), item("m2", kMovie)});
    const struct {
        const char* what;
        // A pointer to the member function lets one loop run the three calls. The flags tell what
        // must still be there afterwards, so each row has one false.
        QFuture<void> (oxlen::LibraryFacade::*clear)();
        bool watched, positions, recent;
    } cases[] = {
        {"watched", &oxlen::LibraryFacade::clearWatchedItems, false, true, true},
        {"positions", &oxlen::LibraryFacade::clearResumePositions, true, false, true},
        {"history", &oxlen::LibraryFacade::clearWatchHistory, true, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Refills all three parts, as the case before emptied one of them.
        watch({"m1", "m2"}, {{"m1", 60000}}, {"m2"});
        const qint64 count = c().state().changeCount();
        test::await((f().*k.clear)());
        EXPECT_GT(c().state().changeCount(), count);
        EXPECT_EQ(f().isWatched(*item("m2", kMovie)), k.watched);
        EXPECT_EQ(f().resumePosition(*item("m1", kMovie)) > 0, k.positions);
        EXPECT_EQ(!f().recent().empty(), k.recent);
    }
}

// ---- User lists ----

TEST_F(LibraryFacadeTest, AnItemsListIdLooksUpAndAddsByTwoRules) {
    activate(profile("a", PlaylistType::m3u));
    // Contains a series under an account-style id, "series-7", so that the bare parent "7" can be
    // matched to it.
    catalog({item("s1", kSeries), item("series-7", kSeries), item("m1", kMovie), item("l1", kLive)});
    // An addition needs an item of the same id and kind in the catalog. Episodes are listed as
    // their series, and the id is tried with the "series-" prefix too, so the parent "7" becomes
    // "series-7".
    const struct {
        const char* what;
        MediaItemPtr target;
        std::optional<QString> addedAs;  // none: notFound
    } cases[] = {
        {"movie in the catalog", item("m1", kMovie), "m1"},
        {"live channel in the catalog", item("l1", kLive), "l1"},
        {"series in the catalog", item("s1", kSeries), "s1"},
        {"episode of a series in the catalog", episode("e1", "s1"), "s1"},
        {"episode of an Xtream series", episode("e7", "7"), "series-7"},
        {"episode of a missing series", episode("e2", "gone"), std::nullopt},
        {"movie of another source", item("m9", kMovie), std::nullopt},
        {"same id, other kind", item("m1", kSeries), std::nullopt},
    };
    // The catalog index is not touched by activating again, so the items set above still apply
    // once the lists have loaded.
    activateLoaded(profile("a", PlaylistType::m3u));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A new list for each case, so an earlier addition cannot make a later check pass.
        const QString list = test::await(f().createExtraList(QString::fromUtf8(k.what))).id;
        auto added = f().addToExtraList(list, *k.target);
        if (!k.addedAs) {
            EXPECT_EQ(listErrorOf(added), ExtraListError::notFound);
            continue;
        }
        EXPECT_TRUE(test::await(added));
        EXPECT_TRUE(f().extraListIdsContaining(*k.target).contains(list));
        EXPECT_TRUE(f().extraListById(list)->items.contains(*k.addedAs));
    }
    // Looking up: an episode whose series is gone is still found by its parent id.
    c().store().saveExtraLists(
        "b", QString(R"({"v":1,"lists":[{"id":"old","name":"Eski","items":["gone"],"createdAt":1}]})"));
    // Activated after the list was stored, so that loading picks it up.
    activateLoaded(profile("b", PlaylistType::m3u));
    EXPECT_EQ(f().extraListIdsContaining(*episode("e2", "gone")), (QStringList{"old"}));
    EXPECT_TRUE(f().extraListIdsContaining(*item("e3", kEpisode)).isEmpty());  // no list id at all
    // An episode without a parent has no id to look for, so nothing is removed and there is
    // nothing to undo. This is a null result, not an error.
    EXPECT_EQ(test::await(f().removeFromExtraList("old", *item("e3", kEpisode))), nullptr);
    // The returned object is what undo needs, so the caller has to keep it as long as undo is
    // offered.
    const ExtraListRemovalPtr removal = test::await(f().removeFromExtraList("old", *episode("e2", "gone")));
    ASSERT_NE(removal, nullptr);
    EXPECT_TRUE(f().extraListById("old")->items.isEmpty());
    test::await(f().undoExtraListRemoval(removal));
    EXPECT_EQ(f().extraListById("old")->items, (QStringList{"gone"}));
}

TEST_F(LibraryFacadeTest, ListCreationAndAddsCountOnlyWhatTheyChanged) {
    // The block gives the reason in advance, so a screen can disable the button. The calls
    // themselves fail with the same error.
    EXPECT_EQ(f().extraListCreateBlock(), ExtraListError::noSource);
    EXPECT_FALSE(f().canAddToExtraLists());
    EXPECT_EQ(listErrorOf(f().createExtraList("Yok")), ExtraListError::noSource);
    EXPECT_EQ(listErrorOf(f().addToExtraList("l", *item("m1", kMovie))), ExtraListError::noSource);

    activateLoaded(profile("a", PlaylistType::m3u));
    catalog({item("m1", kMovie), item("s1", kSeries)});
    EXPECT_TRUE(f().canAddToExtraLists());
    EXPECT_EQ(f().extraListCreateBlock(), std::nullopt);

    // A first item that cannot be added creates nothing.
    EXPECT_EQ(listErrorOf(f().createExtraList("Dizi", episode("e1", "gone"))), ExtraListError::notFound);
    // The first item is checked before the list is created, so a refused item leaves no empty list
    // behind.
    EXPECT_TRUE(f().extraLists().isEmpty());
    const SavedList made = test::await(f().createExtraList("Dizi", episode("e1", "s1")));
    EXPECT_EQ(made.items, (QStringList{"s1"}));
    EXPECT_TRUE(test::await(f().addToExtraList(made.id, *item("m1", kMovie))));
    // Adding twice gives false and no error, and the list does not get a second entry.
    EXPECT_FALSE(test::await(f().addToExtraList(made.id, *item("m1", kMovie))));  // already there
    // Names are compared without regard to case, so "dizi" collides with "Dizi".
    EXPECT_EQ(listErrorOf(f().createExtraList("dizi")), ExtraListError::duplicateName);
    // One entry for the list created with its first item and one for the addition. The duplicate
    // and the failed calls are not counted.
    EXPECT_EQ(marks, (QStringList{"custom_list", "custom_list"}));

    test::await(f().renameExtraList(made.id, "Yeni"));
    EXPECT_EQ(f().extraListById(made.id)->name, "Yeni");
    // Starts at 1 because one list already exists, so the loop brings the total exactly to the
    // limit and the next creation is refused.
    for (int i = 1; i < ExtraLists::kListLimit; ++i) test::await(f().createExtraList(QString("Liste %1").arg(i)));
    EXPECT_EQ(f().extraListCreateBlock(), ExtraListError::limit);
    EXPECT_EQ(listErrorOf(f().createExtraList("Bir fazla")), ExtraListError::limit);
    test::await(f().deleteExtraList(made.id));
    EXPECT_EQ(f().extraListCreateBlock(), std::nullopt);

    // While a reset is running the profile is still set, but the lists behave as if there were no
    // source, so nothing is written to data that is being cleared.
    session().enterReset();
    EXPECT_EQ(f().extraListCreateBlock(), ExtraListError::noSource);
    EXPECT_FALSE(f().canAddToExtraLists());
    session().exitReset();
}

TEST_F(LibraryFacadeTest, ListItemsAreTheCatalogsInListOrderKeptUntilTheCatalogOrTheListsChange) {
    c().store().saveExtraLists(
        "a", QString(R"({"v":1,"lists":[{"id":"l","name":"Akşam","items":["m3","gone","m1","s1"],"createdAt":1}]})"));
    activateLoaded(profile("a", PlaylistType::m3u));
    ASSERT_TRUE(f().extraListById("l"));
    catalog({item("m1", kMovie), item("m2", kMovie), item("m3", kMovie), item("s1", kSeries)});

    const SharedMediaList first = f().extraListItems("l");
    // The order is that of the list and not of the catalog. The id "gone" is skipped in the result
    // but stays stored.
    EXPECT_EQ(ids(*first), (QStringList{"m3", "m1", "s1"}));
    // The same object is returned as long as neither catalog nor lists change, which lets a view
    // skip its work.
    EXPECT_EQ(f().extraListItems("l"), first);
    EXPECT_TRUE(f().extraListItems("nope")->empty());

    // The new catalog has "gone" and lacks m3 and s1, so a result kept from before would show at
    // once.
    catalog({item("m1", kMovie), item("gone", kMovie)});  // a new catalog
    const SharedMediaList second = f().extraListItems("l");
    EXPECT_EQ(ids(*second), (QStringList{"gone", "m1"}));
    // Already in the list, so this is false and the list stays as it was; the removal on the next
    // line is the real change.
    EXPECT_TRUE(test::await(f().addToExtraList("l", *item("m1", kMovie))) == false);
    test::await(f().removeFromExtraList("l", *item("gone", kMovie)));  // the lists changed
    EXPECT_EQ(ids(*f().extraListItems("l")), (QStringList{"m1"}));
}

// ---- Continue watching ----

class ContinueWatching : public LibraryFacadeTest {};

TEST_F(ContinueWatching, OneEntryPerMovieAndSeriesInTheOrderOfLastPlayEachWithAPosition) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("l1", kLive), item("m1", kMovie), item("m2", kMovie), item("m3", kMovie, "G", {}, ""),
             item("s1", kSeries), item("s2", kSeries), episode("e11", "s1", "S01E01"), episode("e12", "s1", "S01E02"),
             episode("e13", "s1", "S01E03"), episode("e21", "s2", "S01E01"), episode("x1", "solo")});
    // Each recent entry leads to one movie or one series, and the series keeps the place of its
    // first appearance. In the second case e12 stands first and represents s1, so e11, s1 and e13
    // add nothing. An entry needs an address and a saved position to be shown.
    const struct {
        const char* what;
        QStringList recent;
        ResumePositions positions;
        QStringList watched;
        QStringList rows;
    } cases[] = {
        {"live channels, empty addresses and items without a position are left out",
         {"l1", "m3", "m2", "m1"},
         {{"l1", 9000}, {"m3", 9000}, {"m1", 9000}},
         {},
         {"m1"}},
        {"a series once, with its most recently played episode that has a position",
         {"e12", "m1", "e11", "s1", "e13"},
         {{"e11", 9000}, {"e12", 9000}, {"m1", 9000}},
         {},
         {"e12", "m1"}},
        {"a series entry from the recent list picks its episode",
         {"s1", "e12"},
         {{"e11", 9000}, {"e12", 9000}},
         {},
         {"e12"}},
        {"the in-progress episode must not be watched", {"s1"}, {{"e11", 9000}, {"e12", 9000}}, {"e12"}, {"e11"}},
        {"a series whose only unwatched episode has no position gives nothing", {"s2"}, {}, {}, {}},
        {"an episode without its series is its own entry",
         {"x1", "e21"},
         {{"x1", 9000}, {"e21", 9000}},
         {},
         {"x1", "e21"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Replaces recents, positions and watched ids together, so nothing carries over between
        // the cases.
        watch(k.recent, k.positions, k.watched);
        EXPECT_EQ(ids(*f().continueWatching()), k.rows);
    }
}

TEST_F(ContinueWatching, TheRowHoldsAtMostTen) {
    activate(profile("a", PlaylistType::m3u));
    MediaList items;
    QStringList recent;
    ResumePositions positions;
    for (int i = 1; i <= 14; ++i) {
        const QString id = QString("m%1").arg(i);
        items.push_back(item(id, kMovie));
        recent.append(id);
        // Positions grow with the number while m1 is the most recent, so a row sorted by position
        // would start with m14 and fail.
        positions.set(id, 10000 + i);
    }
    catalog(items);
    watch(recent, positions);
    EXPECT_EQ(ids(*f().continueWatching()), recent.mid(0, 10));
}

TEST_F(ContinueWatching, AccountAndPortalSeriesUseOnlyTheDetailCachesCurrentEpisodes) {
    for (PlaylistType type : {PlaylistType::xtream, PlaylistType::stb}) {
        SCOPED_TRACE(int(type));
        // The second pass uses the same profile id, so entries from the first would be found
        // again.
        cachedEpisodes.clear();
        activate(profile("a", type));
        // The catalog's own episodes of a series do not count for these sources.
        catalog({item("series-1", kSeries), item("series-2", kSeries), episode("c1", "series-1", "S01E01")});
        // Episode c1 has a position and is in the catalog, yet it must not appear: for these
        // source types the episodes come from the detail cache, which is still empty.
        watch({"series-1", "series-2"}, {{"c1", 9000}, {"d1", 9000}});
        EXPECT_TRUE(f().continueWatching()->empty());
        EXPECT_EQ(f().seriesResumeEpisode(*item("series-1", kSeries)), nullptr);
        EXPECT_EQ(f().cachedSeriesEpisodes(*item("series-2", kSeries)), std::nullopt);

        // Cached episodes carry the bare parent "2" while the series is "series-2". They are found
        // through the cache key and not by comparing parents.
        cachedEpisodes["a/series-2"] = {episode("d1", "2", "S01E01"), episode("d2", "2", "S01E02")};
        // Changing the map alone would go unnoticed, because the row just built is kept until this
        // number changes.
        ++episodeRevision;
        EXPECT_EQ(ids(*f().continueWatching()), (QStringList{"d1"}));
        EXPECT_EQ(f().cachedSeriesEpisodes(*item("series-2", kSeries))->size(), 2u);
    }
    activate(profile("a", PlaylistType::m3u));
    EXPECT_EQ(f().cachedSeriesEpisodes(*item("series-2", kSeries)), std::nullopt);  // none for a playlist
}

TEST_F(ContinueWatching, TheFirstUnwatchedEpisodeContinuesASeriesWithoutOneInProgress) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("s1", kSeries), episode("e2", "s1", "S01E02"), episode("e1", "s1", "S01E01"), item("m1", kMovie)});
    const struct {
        QStringList watched;
        std::optional<QString> next;
    } cases[] = {
        {{}, "e2"},  // catalog order
        {{"e2"}, "e1"},
        {{"e1", "e2"}, std::nullopt},
    };
    for (const auto& k : cases) {
        watch({}, {}, k.watched);
        const MediaItemPtr next = f().seriesResumeEpisode(*item("s1", kSeries));
        EXPECT_EQ(next ? std::optional(next->id()) : std::nullopt, k.next);
    }
    // A movie has no episodes and gives null. The same series without an active source gives null
    // as well.
    EXPECT_EQ(f().seriesResumeEpisode(*item("m1", kMovie)), nullptr);
    session().setProfile(std::nullopt);
    EXPECT_EQ(f().seriesResumeEpisode(*item("s1", kSeries)), nullptr);
}

TEST_F(ContinueWatching, TheSameListObjectUntilSomethingItIsBuiltFromChanges) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("m1", kMovie), item("m2", kMovie)});
    watch({"m1", "m2"}, {{"m1", 9000}});
    const SharedMediaList first = f().continueWatching();
    EXPECT_EQ(f().continueWatching(), first);

    // The cases run in order on one state, so the rows add up: m2 appears after it gets a position
    // and stays. Each change touches one input of the row, and profile and generation are changed
    // separately to show that either is enough.
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList rows;
    } cases[] = {
        {"a notification", [&] { c().notify(AppState::kAllDomains); }, {"m1"}},
        {"a position",
         [&] { test::await(f().saveResumePosition(*item("m2", kMovie), 20s, std::nullopt, false)); },
         {"m1", "m2"}},
        {"the detail cache's episodes", [&] { ++episodeRevision; }, {"m1", "m2"}},
        {"a new catalog", [&] { catalog({item("m2", kMovie)}); }, {"m2"}},
        {"another source", [&] { session().setProfile(profile("b", PlaylistType::m3u)); }, {"m2"}},
        {"a new generation", [&] { session().bumpProfile(); }, {"m2"}},
    };
    SharedMediaList last = first;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.change();
        const SharedMediaList now = f().continueWatching();
        // Pointers are compared, not contents, since several changes give the same ids and must
        // still lead to a new list.
        EXPECT_NE(now, last);
        EXPECT_EQ(ids(*now), k.rows);
        EXPECT_EQ(f().continueWatching(), now);
        // Each case is compared with the list before it; comparing with the first list would miss
        // a change that had no effect.
        last = now;
    }
}

TEST_F(ContinueWatching, ASeriesEntryFollowsEveryWatchStateChangeOfItsEpisodes) {
    activate(profile("a", PlaylistType::m3u));
    catalog({item("s1", kSeries), episode("e1", "s1", "S01E01"), episode("e2", "s1", "S01E02")});
    watch({"s1", "e1"}, {{"e1", 9000}});
    const auto row = [&] { return ids(*f().continueWatching()); };
    EXPECT_EQ(row(), (QStringList{"e1"}));
    // Position first, then the play entry. The row needs both: the play entry moves the series to
    // e2, and without a position e2 would not be shown.
    test::await(f().saveResumePosition(*episode("e2", "s1", "S01E02"), 20s, std::nullopt));
    test::await(f().markPlayed(*episode("e2", "s1", "S01E02"), std::nullopt));
    EXPECT_EQ(row(), (QStringList{"e2"}));  // the most recently played one in progress
    // Null turns into an empty id, so a missing episode fails the comparison and is not
    // dereferenced.
    const auto resumes = [&] {
        const MediaItemPtr e = f().seriesResumeEpisode(*item("s1", kSeries));
        return e ? e->id() : QString();
    };
    EXPECT_EQ(resumes(), "e2");
    // From here the two answers differ: the series itself moves on to e1, while the row still
    // shows e2 because that episode is in the recent list.
    test::await(f().markWatched(*episode("e2", "s1", "S01E02"), std::nullopt));
    EXPECT_EQ(resumes(), "e1");             // the series goes on with the unwatched one
    EXPECT_EQ(row(), (QStringList{"e2"}));  // an episode played itself is its own candidate
    // Episode e2 is missing from this catalog although it is still in the recent list, so the row
    // has to follow the new catalog.
    catalog({item("s1", kSeries), episode("e1", "s1", "S01E01"), episode("e3", "s1", "S01E03")});
    test::await(f().saveResumePosition(*episode("e3", "s1", "S01E03"), 30s, std::nullopt));
    test::await(f().markPlayed(*episode("e3", "s1", "S01E03"), std::nullopt));
    EXPECT_EQ(row(), (QStringList{"e3"}));  // the new catalog's episodes
    catalog({item("s1", kSeries)});
    // Positions and recents are still stored, but without episodes in the catalog there is nothing
    // to show.
    EXPECT_TRUE(row().isEmpty());
}

// ---- The controller's own facade ----

TEST_F(LibraryFacadeTest, TheControllersFacadeServesTheScreensWithNothingInTheSeriesDetailCache) {
    EXPECT_EQ(c().library().tvGuideSourceRef(), std::nullopt);
    activate(profile("a", PlaylistType::xtream));
    catalog({item("series-1", kSeries), item("m1", kMovie)});
    // The position of d1 cannot help, as the controller's own detail cache has no episodes for the
    // series. The movie remains.
    watch({"series-1", "m1"}, {{"m1", 9000}, {"d1", 9000}});
    EXPECT_EQ(ids(*c().library().continueWatching()), (QStringList{"m1"}));
    EXPECT_EQ(c().library().cachedSeriesEpisodes(*item("series-1", kSeries)), std::nullopt);
    watch({}, {}, {"m1"});
    // The id that the fixture's scripted function adds is absent, which shows that this facade
    // uses the controller's own detail lookups.
    EXPECT_EQ(sorted(c().library().watchedIdSet()), (QStringList{"m1"}));

    // The host bundles what the guide needs from the library: the change notifier and functions
    // for source, channels and support folder.
    const TvGuideHost host = c().library().tvGuideHost([] { return QStringLiteral("/support"); });
    EXPECT_EQ(host.changes, &c().state());
    EXPECT_EQ(host.sourceRef()->kind, TvGuideSourceKind::xtream);
    catalog({item("l1", kLive), item("m1", kMovie), item("l2", kLive)});
    // The catalog was replaced after the host was made, and the new channels appear, so the host
    // reads the catalog at each call. The movie is left out.
    EXPECT_EQ(ids(host.liveItems()), (QStringList{"l1", "l2"}));
    EXPECT_EQ(host.supportDirectory(), "/support");
}

}  // namespace
