// The series page over the real controller and the fake Xtream server: seasons, numbers and the
// main button from the episodes, the season choice, the failure with "Try again", the launches
// with the whole list and the source they were asked under, and My list.
#include "features/desktop/detail/series_page_model.h"

#include "core/services/library/episode_navigation.h"

#include "detail_fixture.h"

#include <QSignalSpy>
#include <QVariantMap>

namespace oxlen {
namespace {

using test::await;
using namespace std::chrono_literals;
using Episodes = SeriesPageModel::Episodes;

// Opens series pages by name and reads their seasons and rows in a form that is easy to compare.
class SeriesPage : public test::DetailFixture {
protected:
    std::unique_ptr<SeriesPageModel> open(const QString& name) {
        auto page = std::make_unique<SeriesPageModel>(parts(), find(MediaKind::series, name));
        return page;
    }
    // Episodes and details finish independently, so a test that checks both kinds of text has to
    // wait for both.
    static bool settled(const SeriesPageModel& page) { return page.episodes() != Episodes::Loading && !page.loading(); }
    static QList<int> seasonNumbers(const SeriesPageModel& page) {
        QList<int> out;
        for (const QVariant& season : page.seasons()) out << season.toMap().value("number").toInt();
        return out;
    }
    // Searches the rows of the selected season, so selectSeason() must come first for an episode
    // of another one. Returns null after a non-fatal failure if the title is not there.
    MediaItemPtr episode(SeriesPageModel& page, const QString& title) {
        for (const SeasonEpisodeRow& row : page.rows()->rows())
            if (row.title == title) return row.episode;
        ADD_FAILURE() << "no row " << title.toStdString();
        return nullptr;
    }
};

TEST_F(SeriesPage, SeasonsRowsAndTheMainButtonComeFromTheEpisodes) {
    auto page = open("Long Road");
    // Checked before the event loop has run, so no reply can have arrived yet.
    EXPECT_EQ(page->episodes(), Episodes::Loading);
    EXPECT_FALSE(page->hasTarget()) << "a placeholder while loading";
    ASSERT_TRUE(test::waitUntil([&] { return settled(*page); }));

    EXPECT_EQ(page->episodes(), Episodes::Ready);
    EXPECT_EQ(seasonNumbers(*page), (QList<int>{1, 2, 3}));
    EXPECT_EQ(page->selectedSeason(), 1);
    // Nothing has been watched or started, so the target is the first episode of the first season.
    EXPECT_EQ(page->ctaLabel(), "Play S1 · E1");
    EXPECT_FALSE(page->targetResumed());
    // The year is from the catalog entry, while the count is that of the three episode groups; the
    // reply's own season list is empty.
    EXPECT_EQ(page->meta(), (QStringList{"2020", "3 seasons"}));
    EXPECT_EQ(page->eyebrow(), "SERIES · Drama");
    // Counts the selected season, not the series: season 1 has two of the six episodes.
    EXPECT_EQ(page->progressText(), "2 episodes · 0 watched");
    EXPECT_EQ(page->rows()->rowCount(), 2);
    EXPECT_EQ(page->seasons().at(1).toMap().value("label").toString(), "Season 2");

    // The numbers shown are those of the one grouping, for every season.
    page->selectSeason(2);
    EXPECT_EQ(page->progressText(), "3 episodes · 0 watched");
    QStringList titles;
    for (const SeasonEpisodeRow& row : page->rows()->rows()) {
        titles << QString::number(row.number) + " " + row.title;
        // An unwatched episode without a position shows its full length, here from "00:40:00".
        EXPECT_EQ(row.sideText, "40 min");
    }
    EXPECT_EQ(titles, (QStringList{"1 Storm", "2 Calm", "3 Dawn"}));

    // A season of one unwatched episode: the same words, no singular.
    page->selectSeason(3);
    EXPECT_EQ(page->progressText(), "1 episodes · 0 watched");
}

TEST_F(SeriesPage, AnEpisodeInProgressPicksItsSeasonAndTheResumeForm) {
    {
        // This page lives in its own scope, so the one opened afterwards has to work out season
        // and target from what the library stored.
        auto first = open("Long Road");
        ASSERT_TRUE(test::waitUntil([&] { return settled(*first); }));
        // Needed before episode() can find Calm and Storm, which are both in season 2.
        first->selectSeason(2);
        savePosition(*episode(*first, "Calm"), 600s);
        await(controller->library().markPlayed(*episode(*first, "Calm"), std::nullopt));
        // Marked after Calm was played, and still Calm stays the target below: a finished episode
        // is not the one to resume.
        await(controller->library().markWatched(*episode(*first, "Storm"), std::nullopt));
    }
    auto page = open("Long Road");
    ASSERT_TRUE(test::waitUntil([&] { return settled(*page); }));
    // The season of the target is preselected; without an episode in progress it would be 1, as in
    // the test above.
    EXPECT_EQ(page->selectedSeason(), 2);
    EXPECT_EQ(page->ctaLabel(), "Resume S2 · E2");
    EXPECT_TRUE(page->targetResumed());
    // Storm counts as watched, Calm with its saved position does not.
    EXPECT_EQ(page->progressText(), "3 episodes · 1 watched");
    const std::vector<SeasonEpisodeRow>& rows = page->rows()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].resumeTarget);
    EXPECT_TRUE(rows[0].watched);
    EXPECT_TRUE(rows[1].resumeTarget);
    // 40 minutes less the saved 600 seconds leaves 30.
    EXPECT_EQ(rows[1].sideText, "30 min left");
    EXPECT_EQ(rows[1].accessibleLabel, "2, Calm, 30 min left, Where you left off");

    // The main button resumes the target with the whole list, tied to the source of the request.
    page->playTarget();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].item->name(), rows[1].episode->name());
    EXPECT_EQ(launches[0].options.startMode, PlayerStartMode::resume);
    ASSERT_TRUE(launches[0].options.launch.preloadedEpisodeList);
    // Two, three and one episodes: the list spans the whole series, not just the selected season.
    EXPECT_EQ(launches[0].options.launch.preloadedEpisodeList->size(), 6u);
    // The profile id is checked together with its generation, and both must equal the session's
    // current values.
    EXPECT_EQ(launches[0].options.launch.expectedProfileId, controller->sources().session().profileId());
    EXPECT_EQ(launches[0].options.launch.expectedProfileGeneration,
              controller->sources().session().profileGeneration());
    // A row plays with the player's own rule.
    page->openEpisode(2);
    ASSERT_EQ(launches.size(), 2u);
    // openEpisode() takes a zero-based row of the selected season, so 2 is Dawn, whose shown
    // number is 3.
    EXPECT_EQ(launches[1].item->name(), rows[2].episode->name());
    EXPECT_EQ(launches[1].options.startMode, PlayerStartMode::preference);

    // A watched mark rebuilds the rows in place.
    QSignalSpy resets(page->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(page->rows(), &QAbstractItemModel::dataChanged);
    await(controller->library().markWatched(*rows[2].episode, std::nullopt));
    // A model reset would make an attached view rebuild its delegates and lose its place, so the
    // update has to arrive as dataChanged.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);
    // Dawn has joined Storm; Calm is still in progress.
    EXPECT_EQ(page->progressText(), "3 episodes · 2 watched");
}

TEST_F(SeriesPage, TryAgainAsksAnewAndKeepsTheChosenSeasonWhileItExists) {
    auto page = open("Flaky");
    // Waits for the episodes alone, since they are what fails here; the longer limit leaves room
    // for a slow failure.
    ASSERT_TRUE(test::waitUntil([&] { return page->episodes() != Episodes::Loading; }, 20s));
    EXPECT_EQ(page->episodes(), Episodes::Failed);
    EXPECT_FALSE(page->hasTarget()) << "no main button after a failure";
    EXPECT_TRUE(page->meta().isEmpty()) << "no season count after a failure";
    // Kept as a baseline, because the failed load may have taken more than one request. Below, the
    // count just has to grow.
    const int asked = panel.requestCount("get_series_info");

    // Must be in place before retry(), which sends the new request.
    panel.setReplyFor("get_series_info", "series_id", "302", {.body = test::kSeriesInfo302});
    page->retry();
    // Checked straight after the call: retry() switches to Loading at once, so the wait that
    // follows cannot be satisfied by an earlier result.
    EXPECT_EQ(page->episodes(), Episodes::Loading) << "the placeholders until the new result";
    ASSERT_TRUE(test::waitUntil([&] { return page->episodes() == Episodes::Ready; }, 20s));
    EXPECT_GT(panel.requestCount("get_series_info"), asked);
    EXPECT_EQ(seasonNumbers(*page), (QList<int>{1, 2}));
    page->selectSeason(2);

    // Another "Try again" whose list still has season 2 keeps it.
    page->retry();
    // Were Ready left standing during the reload, this would pass on the old list and the season
    // check would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return page->episodes() == Episodes::Ready; }, 20s));
    // Season 1 is what a fresh page without progress selects, so 2 shows that the choice was
    // carried over.
    EXPECT_EQ(page->selectedSeason(), 2);
}

// A playlist's series from its episodes' names: no details and so no loading state, and an
// episode without a season in its name counts in season 1.
class PlaylistSeriesPage : public SeriesPage {
protected:
    void SetUp() override {
        // Comes first, because it initializes the controller that the playlist is then added to.
        SeriesPage::SetUp();
        // E02 is listed before E01 so that the expected order cannot come from the playlist
        // itself. Plain Film has no season or episode mark and must stay out of the series.
        await(controller->sources().addM3uFile(R"(#EXTM3U
#EXTINF:-1 group-title="Shows",Harbour S01E02
http://127.0.0.1:9/s/harbour-s01e02.mp4
#EXTINF:-1 group-title="Shows",Harbour S01E01
http://127.0.0.1:9/s/harbour-s01e01.mp4
#EXTINF:-1 group-title="Films",Plain Film
http://127.0.0.1:9/m/plain.mp4
)",
                                               QStringLiteral("Local")),
              30s);
    }
};

TEST_F(PlaylistSeriesPage, OneSeasonInEpisodeOrderWithoutDetails) {
    auto page = open("Harbour");
    EXPECT_FALSE(page->loading()) << "a playlist gives no details to wait for";
    // The episodes still arrive asynchronously, even though there are no details to load.
    ASSERT_TRUE(test::waitUntil([&] { return page->episodes() == Episodes::Ready; }));
    EXPECT_EQ(seasonNumbers(*page), QList<int>{1});
    QStringList rows;
    for (const SeasonEpisodeRow& row : page->rows()->rows()) rows << QString::number(row.number) + " " + row.title;
    // The number is taken from the name, and the title keeps the full name with its S01E01 mark.
    EXPECT_EQ(rows, (QStringList{"1 Harbour S01E01", "2 Harbour S01E02"}));
    EXPECT_EQ(page->ctaLabel(), "Play S1 · E1");
}

TEST_F(SeriesPage, LaunchFailuresAndANotAppliedToggleEndInAToast) {
    auto page = open("Long Road");
    ASSERT_TRUE(test::waitUntil([&] { return settled(*page); }));
    // Set after the page was opened; the launcher reads it when the button is pressed.
    playResult = failedFuture<void>(std::make_exception_ptr(std::runtime_error("open failed")));
    page->playTarget();
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{texts.operationFailed()});
    page->openEpisode(99);  // no such row: nothing
    // The one launch is the failed playTarget() above; row 99 added none.
    EXPECT_EQ(launches.size(), 1u);

    page->toggleList();
    ASSERT_TRUE(test::waitUntil([&] { return page->inList(); }));
    // A toggle that succeeds is silent, so the launch failure is still the sole toast.
    EXPECT_EQ(shown.size(), 1);

    // Deliberately not awaited yet: the toggle has to come while the reset is still running to be
    // refused.
    QFuture<void> reset = controller->sources().reset();
    page->toggleList();
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown.last(), texts.operationFailed());
    // Lets the reset finish before the page and the fixture are torn down.
    await(reset, 30s);
}

}  // namespace
}  // namespace oxlen
