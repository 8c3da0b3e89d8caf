// The home tab over the real controller: the shelves it derives, their sections, the memos that
// spare a pass over the catalog, playing from a card and the featured movie's list button.
#include "home_fixture.h"

#include "features/desktop/desktop_dialogs.h"
#include "features/lists/list_flows.h"

#include "support/fake_xtream_server.h"

#include <QSignalSpy>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using Home = oxlen::HomeModel;
using Body = Home::Body;

class HomeModel : public test::HomeFixture {};

TEST_F(HomeModel, VizyonMoviesLeadAndHiddenGroupsOnlyKeepTheirRecentChannels) {
    // Played last: the hidden channel, then a movie and the open channel.
    test::await(library().markPlayed(*named("News One"), std::nullopt));
    test::await(library().markPlayed(*named("Dark Night"), std::nullopt));
    test::await(library().markPlayed(*named("Secret TV"), std::nullopt));
    settle();

    EXPECT_EQ(home->body(), Body::Shelves);
    // The first of the group in catalog order, though an older movie comes before it; the hidden
    // "vizyon" movie is no candidate.
    EXPECT_EQ(names(home->candidates()), (QStringList{"Vizyon One", "Vizyon Two", "Vizyon Three"}));
    EXPECT_EQ(home->heroTitle(), "Vizyon One");
    EXPECT_EQ(home->heroTitleSize(), 38);
    EXPECT_TRUE(home->heroWatchable());
    EXPECT_EQ(names(*home->picks()), (QStringList{"Vizyon Two", "Vizyon Three"}));
    EXPECT_EQ(names(*home->channels()), (QStringList{"Secret TV", "News One"}));
    EXPECT_EQ(names(*home->series()), QStringList{"Show"});

    struct Flags {
        bool showContinue, showHero, showPicks, showChannels, showSeries;
        int channelsGap, seriesGap;
        bool divider;
    };
    const Flags shown{home->showContinue(), home->showHero(),    home->showPicks(), home->showChannels(),
                      home->showSeries(),   home->channelsGap(), home->seriesGap(), home->channelsDivider()};
    EXPECT_FALSE(shown.showContinue);
    EXPECT_TRUE(shown.showHero && shown.showPicks && shown.showChannels && shown.showSeries);
    EXPECT_EQ(shown.channelsGap, 30);
    EXPECT_EQ(shown.seriesGap, 28);
    EXPECT_TRUE(shown.divider);

    // Without "vizyon" movies the newest come first (a playlist has no years: catalog order).
    test::await(library().setCategoryLayout(MediaKind::movie, {"Vizyon Filmleri", "Vizyon Gizli"}, {}));
    settle();
    EXPECT_EQ(home->heroTitle(), "Dark Night");
    EXPECT_TRUE(home->picks()->count() == 0);
    EXPECT_FALSE(home->showPicks());
    EXPECT_EQ(home->channelsGap(), 0);
    EXPECT_EQ(home->seriesGap(), 28);
    // Every movie hidden: no hero, no picks; the series follow the channels.
    test::await(library().setCategoryLayout(MediaKind::movie, {"Action", "Vizyon Filmleri", "Vizyon Gizli"}, {}));
    settle();
    EXPECT_FALSE(home->showHero());
    EXPECT_FALSE(home->channelsDivider());
    EXPECT_TRUE(home->showSeries());
}

TEST_F(HomeModel, ANotificationThatChangesNoListKeepsTheShelves) {
    QSignalSpy picksReset(home->picks(), &QAbstractItemModel::modelReset);
    QSignalSpy seriesReset(home->series(), &QAbstractItemModel::modelReset);
    QSignalSpy channelsReset(home->channels(), &QAbstractItemModel::modelReset);
    const MediaItemPtr heroBefore = home->hero();

    // The hero's list button: the watch state changes, no list the shelves come from.
    EXPECT_FALSE(home->heroInList());
    home->toggleHeroList();
    test::await(home->lastToggle());
    settle();
    EXPECT_TRUE(home->heroInList());
    EXPECT_EQ(home->hero(), heroBefore);
    EXPECT_EQ(picksReset.count(), 0);
    EXPECT_EQ(seriesReset.count(), 0);
    EXPECT_EQ(channelsReset.count(), 0);
    EXPECT_EQ(toastText(), "");

    // A hidden group is a new movie list: the candidates are worked out again.
    test::await(library().setCategoryLayout(MediaKind::movie, {"Vizyon Gizli", "Action"}, {}));
    settle();
    EXPECT_EQ(picksReset.count(), 1);
    EXPECT_EQ(seriesReset.count(), 0);
}

TEST_F(HomeModel, AListButtonWhoseSaveFailsSaysSoAndLeavesTheListAsItWas) {
    test::MemoryPreferencesStore store;
    start(&store);
    store.refuseWrite = [](const QString& key) { return key.startsWith(QLatin1String("watchlist_")); };
    home->toggleHeroList();
    test::await(home->lastToggle());
    settle();
    EXPECT_FALSE(home->heroInList());
    EXPECT_EQ(toastText(), "The operation could not be completed. Check your details and try again.");
}

TEST_F(HomeModel, WithSavedListsTheListButtonOpensThePickerInstead) {
    DesktopDialogs dialogs;
    ListFlows flows(ListFlows::Parts{library(), controller->sources().session(), dialogs, toasts, texts});
    auto parts =
        Home::Parts{controller->state(), controller->sources().session(), library(), texts, toasts, nullptr, &flows};
    Home withPicker(parts);
    // No saved list: the button toggles My list at once.
    withPicker.toggleHeroList();
    test::await(withPicker.lastToggle());
    EXPECT_TRUE(withPicker.heroInList());
    EXPECT_FALSE(flows.pickerOpen());

    test::await(library().createExtraList(QStringLiteral("Weekend")));
    settle();
    withPicker.toggleHeroList();
    EXPECT_TRUE(flows.pickerOpen());
    settle();
    EXPECT_TRUE(withPicker.heroInList()) << "nothing toggled behind the picker";
}

TEST_F(HomeModel, ContinueCardsPlayToResumeAndRefreshWhenThePlayerCloses) {
    watch(named("Dark Night"), 65s);
    ContinueShelfModel& cards = *home->continueCards();
    ASSERT_EQ(cards.count(), 1);
    EXPECT_TRUE(home->showContinue());
    const QModelIndex first = cards.index(0);
    // A playlist's movie has no duration and the source no details.
    EXPECT_EQ(cards.data(first, ContinueShelfModel::LabelRole).toString(), "Resume at 1:05");
    EXPECT_EQ(cards.data(first, ContinueShelfModel::ProgressRole).toDouble(), 0.0);
    EXPECT_EQ(cards.data(first, ContinueShelfModel::AccessibleRole).toString(), "Dark Night, Resume at 1:05");

    home->play(cards.data(first, ContinueShelfModel::ItemRole), true);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].item->name(), "Dark Night");
    EXPECT_EQ(played[0].mode, PlayerStartMode::resume);

    // The player saved a new position without a notification reaching the home yet.
    QSignalSpy roles(&cards, &QAbstractItemModel::dataChanged);
    test::await(library().saveResumePosition(*played[0].item, 125s, std::nullopt, false));
    played[0].onReturned();
    EXPECT_GE(roles.count(), 1);
    EXPECT_EQ(cards.data(cards.index(0), ContinueShelfModel::LabelRole).toString(), "Resume at 2:05");

    // The hero and a channel play with the preference.
    home->playHero();
    home->play(QVariant::fromValue(named("News One")));
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[1].item->name(), "Vizyon One");
    EXPECT_EQ(played[2].mode, PlayerStartMode::preference);
    // Nothing to play: nothing happens.
    home->play(QVariant());
    EXPECT_EQ(played.size(), 3u);
}

TEST_F(HomeModel, ShelfCardsTellTheirLinesAgainInANewLanguage) {
    // A channel without a group is in the built-in default group; a series without genre shows its
    // group as the kicker.
    start(nullptr, R"(#EXTM3U
#EXTINF:-1,Arena HD
http://127.0.0.1:9/live/arena.ts
#EXTINF:-1,Saga S01E01
http://127.0.0.1:9/s/saga-s01e01.mp4
)");
    test::await(library().markPlayed(*named("Arena HD"), std::nullopt));
    settle();
    ASSERT_EQ(home->channels()->count(), 1);
    ASSERT_EQ(home->series()->count(), 1);
    EXPECT_EQ(column(*home->channels(), "secondLine"), QStringList{"Other · HD"});
    EXPECT_EQ(column(*home->channels(), "label"), QStringList{"Arena HD, Other · HD"});
    EXPECT_EQ(column(*home->series(), "kicker"), QStringList{"OTHER"});

    QSignalSpy channelsRedrawn(home->channels(), &QAbstractItemModel::dataChanged);
    QSignalSpy seriesRedrawn(home->series(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(texts.setLanguage(QStringLiteral("tr")));
    EXPECT_GE(channelsRedrawn.count(), 1);
    EXPECT_GE(seriesRedrawn.count(), 1);
    EXPECT_EQ(column(*home->channels(), "secondLine"), QStringList{"Diğer · HD"});
    EXPECT_EQ(column(*home->series(), "kicker"), QStringList{"DİĞER"});
}

TEST_F(HomeModel, ShelfColumnsByName) {
    struct Case {
        const char* shelf;
        double width;
        int columns;
    };
    const Case cases[] = {{"continue", 400, 2},  {"picks", 400, 5},   {"channels", 400, 4},  {"series", 400, 3},
                          {"continue", 2000, 6}, {"picks", 2000, 12}, {"channels", 2000, 8}, {"series", 2000, 6}};
    for (const Case& c : cases) EXPECT_EQ(home->columns(c.shelf, c.width), c.columns) << c.shelf << " " << c.width;
}

class HomeModelStates : public ::testing::Test, protected test::ControllerEnvironment {};

TEST_F(HomeModelStates, WithoutACatalogTheHomeIsEmpty) {
    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    auto controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    test::await(controller->initialize());
    Home home(Home::Parts{controller->state(), controller->sources().session(), controller->library(), texts, toasts,
                          nullptr});
    EXPECT_EQ(home.body(), Body::Empty);
    EXPECT_FALSE(home.showHero());
    EXPECT_EQ(home.errorText(), "");
}

// A movie of an Xtream account without a duration in its list: the card is drawn without one,
// then again once the details, answering late, bring it.
class HomeModelXtream : public ::testing::Test, protected test::ControllerEnvironment {};

TEST_F(HomeModelXtream, AContinueCardIsDrawnAgainWhenLateDetailsBringTheDuration) {
    test::FakeXtreamServer panel;
    panel.useCatalogFixtures();
    panel.setFixture("get_vod_info", "vod_info.json");  // 5400 s
    panel.delay("get_vod_info", 300ms);
    AppTexts texts;
    UiSettings settings{nullptr};
    ToastCenter toasts{&timers, &settings};
    auto controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    test::await(controller->initialize());
    test::await(controller->sources().addXtream(QStringLiteral("Panel"), panel.server(), "user", "pass"), 30s);
    LibraryFacade& library = controller->library();
    MediaItemPtr film;
    for (const MediaItemPtr& item : *library.movies())
        if (item->name() == "Film One") film = item;
    ASSERT_TRUE(film);
    ASSERT_EQ(parseDurationSeconds(film->duration()), 0);
    test::await(library.markPlayed(*film, std::nullopt));
    test::await(library.saveResumePosition(*film, 1800s, std::nullopt));

    Home home(Home::Parts{controller->state(), controller->sources().session(), library, texts, toasts, nullptr});
    ContinueShelfModel& cards = *home.continueCards();
    ASSERT_EQ(cards.count(), 1);
    EXPECT_EQ(cards.data(cards.index(0), ContinueShelfModel::LabelRole).toString(), "Resume at 30:00");
    EXPECT_EQ(cards.data(cards.index(0), ContinueShelfModel::ProgressRole).toDouble(), 0.0);
    QSignalSpy redrawn(&cards, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(test::waitUntil([&] {
        return cards.data(cards.index(0), ContinueShelfModel::LabelRole).toString() == "1 h 0 min left";
    })) << cards.data(cards.index(0), ContinueShelfModel::LabelRole).toString().toStdString()
        << " " << panel.requestCount("get_vod_info");
    EXPECT_GE(redrawn.count(), 1);
    EXPECT_DOUBLE_EQ(cards.data(cards.index(0), ContinueShelfModel::ProgressRole).toDouble(), 1800.0 / 5400);
    // One request for the card, however often the home is drawn again.
    home.refresh();
    home.refresh();
    EXPECT_EQ(panel.requestCount("get_vod_info"), 1);
    panel.stop();
}

}  // namespace
}  // namespace oxlen
