/*
 * Checks that a query gives the movie hits followed by the series hits, without hidden groups, as
 * one list that stays the same object while nothing changes. The fixture puts the search source
 * over a real browser and portal service, with a fake portal answering. A test first calls
 * startReady, so that both sections have loaded or failed, then settled, which keeps asking until
 * neither search list loads. Page arrivals travel from the browser through the shared notifier to
 * the search source's listeners.
 */
#include "core/services/stalker/stb_search_source.h"

#include "core/services/library/catalog_index.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "stalker_fixture.h"
#include "support/futures.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace oxlen;
using namespace std::chrono_literals;
using test::FakeStalkerPortal;

namespace {

QStringList idsOf(const MediaList& items) {
    QStringList out;
    for (const auto& item : items) out.append(item->id());
    return out;
}

// The browser over the fake portal through the real portal service; the search source over it and
// a change notifier that the browser's notifications reach.
class StbSearchSourceTest : public test::StalkerServiceFixture {
protected:
    StbSearchSourceTest() {
        PlaylistProfile profile;
        profile.id = QStringLiteral("p1");
        profile.name = QStringLiteral("Portal");
        profile.type = PlaylistType::stb;
        // The browser starts only for the active portal source, so the profile has to be in the
        // session before any test calls start.
        session.setProfile(profile);
        session.bumpProfile();
        keyring.values.insert(QStringLiteral("p1:stb_portal"), account().portal);
        keyring.values.insert(QStringLiteral("p1:stb_mac"), QString::fromLatin1(FakeStalkerPortal::kMac));
        portal.setData("vod", "get_categories", R"([{"id":"5","title":"Aksiyon"},{"id":"6","title":"Dram"}])");
        portal.setPagedList("vod", "get_ordered_list", {FakeStalkerPortal::numberedItems(2, "m"), 10});
        portal.setData("series", "get_categories", R"([{"id":"20","title":"Komedi"}])");
        portal.setPagedList("series", "get_ordered_list", {FakeStalkerPortal::numberedItems(2, "s"), 10});
        // The Dram title sits between two Aksiyon titles, so hiding Dram must take one out of the
        // middle and showing it again must restore the portal's order.
        portal.setPagedList(
            "vod", "get_ordered_list",
            {{R"({"id":"a1","name":"Ali 1","category_id":"5"})", R"({"id":"d1","name":"Ali 2","category_id":"6"})",
              R"({"id":"a2","name":"Ali 3","category_id":"5"})"},
             10},
            "search", "ali");
        portal.setPagedList("series", "get_ordered_list", {{R"({"id":"k1","name":"Ali dizi","category_id":"20"})"}, 10},
                            "search", "ali");
        // The browser's own hidden check answers false here, which leaves the filtering seen in
        // these tests to the search source.
        browser = std::make_unique<StbVodBrowser>(
            catalogStore, index, [](MediaKind, const QString&) { return false; }, [this] { changes.notifyListeners(); },
            session, [this]() -> StalkerVodSource& { return *service; }, store, saveTimers);
        search =
            std::make_unique<oxlen::StbSearchSource>(*browser, changes, [this](MediaKind kind, const QString& group) {
                // Read at the time of the call, so a test can change the hidden groups after
                // construction.
                return hidden.contains(mediaKindName(kind) + u'/' + group);
            });
    }
    ~StbSearchSourceTest() override {
        // The search source refers to the browser and goes first; held portal replies are released
        // once neither exists to receive them.
        search.reset();
        browser.reset();
        portal.stopHolding();
    }
    void startReady() {
        browser->start(QStringLiteral("p1"));
        ASSERT_TRUE(test::waitUntil([&] {
            // A failed section passes as well, which the failure test relies on.
            return browser->statusFor(MediaKind::movie) != StbSectionStatus::loading &&
                   browser->statusFor(MediaKind::series) != StbSectionStatus::loading;
        }));
    }
    // The hits once both search lists stopped loading.
    SharedMediaList settled(const QString& query) {
        EXPECT_TRUE(test::waitUntil([&] {
            // Asking is what creates the search lists and their requests, so it happens inside the
            // poll.
            search->resultsFor(query);
            return !browser->view(MediaKind::movie, query)->loading &&
                   !browser->view(MediaKind::series, query)->loading;
        }));
        return search->resultsFor(query);
    }

    QTemporaryDir dir;
    test::MemorySecureStore keyring;
    LocalStore store{LocalStore::sqlitePreferencesIn(dir.path()), keyring, StoreFolders{dir.path(), dir.path()}};
    AppSession session;
    test::ManualTimers indexTimers;
    CatalogIndex index{indexTimers};
    CatalogStore catalogStore{store, [this] { return session.resetDepth() > 0; }};
    test::ManualTimers saveTimers;
    ChangeNotifier changes;
    QSet<QString> hidden;  // "<kind>/<group>"
    std::unique_ptr<StbVodBrowser> browser;
    std::unique_ptr<oxlen::StbSearchSource> search;
};

TEST_F(StbSearchSourceTest, HitsAreMoviesThenSeriesWithoutHiddenGroupsAndTheSameListWhileUnchanged) {
    startReady();
    hidden.insert(QStringLiteral("movie/Dram"));
    const SharedMediaList empty = search->resultsFor(QString());
    for (const char* shortText : {"", " ", "a", "  a  ", "\tA\n"}) {
        SCOPED_TRACE(shortText);
        // Pointers are compared: each text trims to fewer than two characters and must give the
        // very same empty list.
        EXPECT_EQ(search->resultsFor(QString::fromUtf8(shortText)), empty);
    }
    EXPECT_TRUE(empty->empty());
    // Gives a wrongly sent search request time to reach the portal before the check below.
    test::spin(20ms);
    for (const auto& seen : portal.requests()) EXPECT_TRUE(seen.param("search").empty()) << seen.param("search");

    int heard = 0;
    const auto listener = search->addListener([&] { ++heard; });
    const SharedMediaList hits = settled(QStringLiteral(" ali "));
    EXPECT_EQ(idsOf(*hits), (QStringList{"stb-movie-a1", "stb-movie-a2", "stb-series-k1"}));
    EXPECT_GT(heard, 0);  // the pages arrived with notifications
    // The spaces around the first query are trimmed away, so both spellings share one list object.
    EXPECT_EQ(search->resultsFor(QStringLiteral("ali")), hits);
    search->removeListener(listener);
    const int before = heard;
    changes.notifyListeners();
    EXPECT_EQ(heard, before);

    hidden.clear();
    // No notification announces the cleared set; the source has to notice the different outcome
    // when asked.
    const SharedMediaList all = search->resultsFor(QStringLiteral("ali"));
    EXPECT_NE(all, hits);
    EXPECT_EQ(idsOf(*all), (QStringList{"stb-movie-a1", "stb-movie-d1", "stb-movie-a2", "stb-series-k1"}));
    EXPECT_EQ(search->resultsFor(QStringLiteral("ali")), all);
    EXPECT_TRUE(search->resultsFor(QStringLiteral("x"))->empty());
}

TEST_F(StbSearchSourceTest, AFailedSectionContributesNothing) {
    test::FakeHttpServer::Route refused;
    refused.status = 404;
    // Refusing the categories fails the movie section alone, and its missing view does not load,
    // so settled still ends.
    portal.setRoute("vod", "get_categories", refused);
    startReady();
    ASSERT_EQ(browser->statusFor(MediaKind::movie), StbSectionStatus::failed);
    EXPECT_EQ(idsOf(*settled(QStringLiteral("ali"))), (QStringList{"stb-series-k1"}));
}

}  // namespace
