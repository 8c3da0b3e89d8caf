// The movie page over the real controller and the fake Xtream server: the details requested once
// and shared, the texts and facts with and without them, the resume note and track, the similar
// titles, My list with and without saved lists, and launches that fail.
#include "features/desktop/detail/movie_page_model.h"

#include "detail_fixture.h"

#include <QSignalSpy>
#include <QVariantMap>

namespace oxlen {
namespace {

using test::await;
using namespace std::chrono_literals;

class MoviePage : public test::DetailFixture {
protected:
    std::unique_ptr<MoviePageModel> open(const QString& name) {
        return std::make_unique<MoviePageModel>(parts(), find(MediaKind::movie, name));
    }
    static QStringList factTexts(const MoviePageModel& page) {
        QStringList out;
        for (const QVariant& fact : page.facts()) {
            const QVariantMap map = fact.toMap();
            out << map.value("label").toString() + "=" + map.value("value").toString();
        }
        return out;
    }
    static QStringList similarTitles(const MoviePageModel& page) {
        QStringList out;
        for (const QVariant& entry : page.similarValues()) out << entry.toMap().value("title").toString();
        return out;
    }
};

TEST_F(MoviePage, DetailsLoadOnceAndFillTheHeaderAndFacts) {
    panel.delay("get_vod_info", 200ms);
    auto page = open("Night Train");
    auto second = open("Night Train");  // the same movie opened twice shares the request
    EXPECT_TRUE(page->loading());
    EXPECT_EQ(page->description(), "") << "no description while loading";
    EXPECT_EQ(page->eyebrow(), "MOVIE") << "no genre known yet";
    QSignalSpy changed(page.get(), &MoviePageModel::changed);
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading(); }));
    EXPECT_EQ(panel.requestCount("get_vod_info"), 1);
    EXPECT_GE(changed.count(), 1);

    EXPECT_EQ(page->description(), "A night train crosses the border.");
    EXPECT_EQ(page->eyebrow(), "MOVIE · Thriller");
    EXPECT_EQ(page->meta(), (QStringList{"2019", "1 h 30 min"}));
    EXPECT_EQ(page->rating(), "7.5");
    ASSERT_EQ(page->credits().size(), 2);
    EXPECT_EQ(page->credits().at(0).toMap().value("value").toString(), "Cleo");
    EXPECT_EQ(page->credits().at(1).toMap().value("label").toString(), "Cast");
    EXPECT_EQ(factTexts(*page), (QStringList{"Category=Drama", "Year=2019", "Duration=1 h 30 min", "Source=Panel"}));
    EXPECT_EQ(page->facts().at(0).toMap().value("upperLabel").toString(), "CATEGORY");
    EXPECT_EQ(page->facts().at(0).toMap().value("accessibleName").toString(), "Category, Drama");
    EXPECT_EQ(page->title(), "Night Train");
    EXPECT_EQ(page->titlePixelSize(), 44);
}

TEST_F(MoviePage, FailedDetailsOnlyHideWhatTheyWouldGive) {
    auto page = open("Alone");
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading(); }));
    EXPECT_EQ(page->description(), "");
    EXPECT_TRUE(page->credits().isEmpty());
    EXPECT_EQ(page->eyebrow(), "MOVIE");
    EXPECT_EQ(page->rating(), "") << "a rating of 0 shows none";
    EXPECT_EQ(factTexts(*page), (QStringList{"Category=Solo", "Source=Panel"}));
    EXPECT_TRUE(shown.isEmpty()) << "a failed request is not reported";
    EXPECT_FALSE(page->started());
    EXPECT_FALSE(page->hasTrack());
}

TEST_F(MoviePage, TheResumeNoteAndTrackFollowThePosition) {
    struct Case {
        const char* movie;
        std::chrono::seconds position;
        bool hasTrack;
        double progress;
        const char* note;
    };
    const Case cases[] = {
        // 90 minutes known from the details.
        {"Night Train", 6s, true, 6.0 / 5400, "1 min watched · 1 h 30 min left"},
        {"Night Train", 2700s, true, 0.5, "45 min watched · 45 min left"},
        {"Night Train", 9000s, true, 1.0, "2 h 30 min watched · 1 min left"},  // beyond the end
        // No duration anywhere: no track and no left part.
        {"Quiet Harbor", 125s, false, 0, "3 min watched"},
    };
    for (const Case& c : cases) {
        const MediaItemPtr movie = find(MediaKind::movie, c.movie);
        savePosition(*movie, c.position);
        auto page = open(c.movie);
        ASSERT_TRUE(test::waitUntil([&] { return !page->loading(); }));
        EXPECT_TRUE(page->started()) << c.movie << " at " << c.position.count();
        EXPECT_EQ(page->hasTrack(), c.hasTrack) << c.position.count();
        EXPECT_NEAR(page->progress(), c.progress, 1e-9) << c.position.count();
        EXPECT_EQ(page->note(), QString::fromUtf8(c.note)) << c.position.count();
    }
}

TEST_F(MoviePage, ANewPositionRebuildsTheOpenPage) {
    auto page = open("Night Train");
    ASSERT_TRUE(test::waitUntil([&] { return !page->loading(); }));
    ASSERT_FALSE(page->started());
    QSignalSpy changed(page.get(), &MoviePageModel::changed);
    savePosition(*find(MediaKind::movie, "Night Train"), 600s);
    EXPECT_TRUE(page->started());
    EXPECT_EQ(changed.count(), 1);
    // A notification that changes nothing shown wakes nothing.
    await(controller->library().saveResumePosition(*find(MediaKind::movie, "Alone"), 60s, std::nullopt));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(MoviePage, SimilarTitlesShareTheExactCategoryInCatalogOrder) {
    auto page = open("Night Train");
    // Three others share "Drama"; "Lower Case" is in "drama" and is not similar.
    EXPECT_EQ(similarTitles(*page), (QStringList{"Quiet Harbor", "Red Hills", "Blue Coast"}));
    EXPECT_TRUE(open("Alone")->similarValues().isEmpty());
    EXPECT_TRUE(open("Lower Case")->similarValues().isEmpty());

    // Worked out once per movie list: the same items while the list stays.
    const MediaItemPtr first = page->similarItems().front();
    savePosition(*find(MediaKind::movie, "Night Train"), 60s);
    EXPECT_EQ(page->similarItems().front(), first);
}

TEST_F(MoviePage, MyListTogglesOrOpensThePickerAndAResetSaysItFailed) {
    auto page = open("Night Train");
    page->toggleList();
    ASSERT_TRUE(test::waitUntil([&] { return page->inList(); }));
    EXPECT_TRUE(shown.isEmpty());

    // With a saved list the list picker opens instead.
    await(controller->library().createExtraList(QStringLiteral("Weekend")));
    page->toggleList();
    EXPECT_TRUE(lists->pickerOpen());
    test::spin(50ms);
    EXPECT_TRUE(page->inList());
    lists->dismissPicker();

    // While a reset of the data runs the toggle answers "not applied": nothing changed, and the
    // page says the operation failed.
    QFuture<void> reset = controller->sources().reset();
    page->toggleList();
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{texts.operationFailed()});
    await(reset, 30s);
}

TEST_F(MoviePage, LaunchesCarryTheStartModeAndFailuresEndInAToast) {
    auto page = open("Night Train");
    page->play(PlayerPages::Resume);
    page->play(PlayerPages::Restart);
    page->play(PlayerPages::Preference);
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0].options.startMode, PlayerStartMode::resume);
    EXPECT_EQ(launches[1].options.startMode, PlayerStartMode::restart);
    EXPECT_EQ(launches[2].options.startMode, PlayerStartMode::preference);
    EXPECT_EQ(launches[0].item->name(), "Night Train");
    ASSERT_TRUE(launches[0].options.onReturned);
    launches[0].options.onReturned();  // the player closed: the page reads its state again

    // The open action's error passes through the launcher: a toast, and the page stays usable.
    playResult = failedFuture<void>(std::make_exception_ptr(std::runtime_error("open failed")));
    page->play(PlayerPages::Preference);
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.last(), texts.operationFailed());
    playResult = doneFuture();
    page->play(PlayerPages::Preference);
    EXPECT_EQ(launches.size(), 5u);
}

TEST_F(MoviePage, AMovieWithoutAddressOrParsableDurationKeepsWhatItHas) {
    MediaItemData data;
    data.id = QStringLiteral("xtream:movie:999");
    data.name = QStringLiteral("No Address");
    data.kind = MediaKind::movie;
    data.group = QStringLiteral("Drama");
    data.duration = QStringLiteral(" about two hours ");
    MoviePageModel page(parts(), std::make_shared<const MediaItem>(data));
    ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
    EXPECT_FALSE(page.playable());
    page.play(PlayerPages::Preference);
    EXPECT_TRUE(launches.empty()) << "an inert Watch starts nothing";
    // The raw duration text where it cannot be read and the details give none.
    EXPECT_EQ(page.meta(), QStringList{"about two hours"});
    EXPECT_TRUE(factTexts(page).contains("Duration=about two hours"));
    EXPECT_FALSE(page.hasTrack());
    // My list still works.
    page.toggleList();
    ASSERT_TRUE(test::waitUntil([&] { return page.inList(); }));
}

}  // namespace
}  // namespace oxlen
