// The home's recent channels and series shelves on a real window: the cards' lines, a click that
// plays or opens, the item menus of the cards and the picks, the rule above the channels only when
// something stands above them, and equal slots for a single card.
#include "home_views_fixture.h"

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class HomeShelves : public test::HomeViews {
protected:
    QString text(const QString& parent, const QString& child) {
        QQuickItem* found = item(parent);
        QQuickItem* line = found ? test::findItem(found, child) : nullptr;
        return line && line->isVisible() ? line->property("text").toString() : QStringLiteral("<none>");
    }
    QStringList menuEntries() {
        QStringList out;
        for (const char* action : {"play", "list", "details"})
            if (shows(QStringLiteral("desktop-item-menu-") + action)) out << action;
        return out;
    }
    void chooseInMenu(const char* action) { click(item(QStringLiteral("desktop-item-menu-") + action)); }
};

TEST_F(HomeShelves, CardsTellTheirLinesPlayOrOpenAndOfferTheirMenus) {
    fill();
    ASSERT_TRUE(show());
    QSignalSpy opened(screen->content(), SIGNAL(opened(QVariant)));
    const MediaItemPtr news = named("News One");
    const MediaItemPtr show = named("Show");
    const QString newsCard = "desktop-recent-channel-" + news->id();
    const QString showCard = "desktop-series-" + show->id();

    EXPECT_EQ(text(newsCard, "home-channel-name"), "News One");
    EXPECT_EQ(text(newsCard, "home-channel-line"), "News");
    EXPECT_EQ(item(newsCard)->property("label").toString(), "News One, News");
    EXPECT_EQ(item(newsCard)->height(), 62);
    // A series from episode names: no genre, so its group is the kicker; no year, no meta.
    EXPECT_EQ(text(showCard, "home-series-kicker"), "Shows");
    EXPECT_EQ(text(showCard, "home-series-meta"), "<none>");
    EXPECT_EQ(item(showCard)->property("label").toString(), "Show");

    // A click plays the channel the usual way, opens the series.
    click(item(newsCard));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].item->id(), news->id());
    EXPECT_EQ(played[0].mode, PlayerStartMode::preference);
    click(item(showCard));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].value<MediaItemPtr>()->id(), show->id());

    struct Case {
        QString card;
        QStringList entries;
        const char* choice;
    };
    const MediaItemPtr pick = named("Vizyon Two");
    const Case cases[] = {
        {newsCard, {"play", "list"}, "play"},                                      // Play is the card's own play
        {showCard, {"play", "list", "details"}, "details"},                        // Details opens it like a click
        {"desktop-home-pick-" + pick->id(), {"play", "list", "details"}, "play"},  // the default play
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card.toStdString());
        click(item(c.card), Qt::RightButton, {20, 20});
        EXPECT_EQ(menuEntries(), c.entries);
        chooseInMenu(c.choice);
        EXPECT_TRUE(menuEntries().isEmpty());
    }
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].item->id(), news->id());
    ASSERT_EQ(opened.count(), 2);
    EXPECT_EQ(opened[1][0].value<MediaItemPtr>()->id(), show->id());
    ASSERT_EQ(menuPlayed.size(), 1u);
    EXPECT_EQ(menuPlayed[0]->id(), pick->id());
}

// Channels and a series, nothing else: nothing stands above the channels.
const QByteArray kChannelsAndSeries = R"(#EXTM3U
#EXTINF:-1,Bare
http://127.0.0.1:9/live/bare.ts
#EXTINF:-1 group-title="Sport",Arena FHD
http://127.0.0.1:9/live/arena.ts
#EXTINF:-1 group-title="Shows",Show S01E01
http://127.0.0.1:9/s/show-s01e01.mp4
)";

TEST_F(HomeShelves, TheRuleStandsAboveTheChannelsOnlyUnderOtherShelves) {
    struct Case {
        const char* what;
        QByteArray playlist;
        QString channel;
        bool rule;
    };
    const Case cases[] = {
        {"under the hero and the picks", test::kHomePlaylist, "News One", true},
        {"first on the page", kChannelsAndSeries, "Bare", false},
    };
    std::vector<double> headingTop;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen = std::make_unique<test::ScreenWindow>(QSize(1280, 1240));
        start(nullptr, c.playlist);
        test::await(library().markPlayed(*named(c.channel), std::nullopt));
        settle();
        ASSERT_TRUE(show());
        QQuickItem* box = item("desktop-recent-channels");
        ASSERT_TRUE(box && box->isVisible());
        EXPECT_EQ(shows("desktop-recent-channels-rule"), c.rule);
        // The heading: right at the box's top without the rule, 1 + 22 px lower with it.
        QQuickItem* heading = test::findItem(box, "desktop-section-title");
        ASSERT_TRUE(heading);
        headingTop.push_back(heading->mapToItem(box, QPointF()).y());
        // One channel: the first of at least four equal slots.
        const double inner = 1280 - 56;
        const int slots = std::max(4, int((inner + 10) / 230));
        QQuickItem* card = item("desktop-recent-channel-" + named(c.channel)->id());
        ASSERT_TRUE(card);
        EXPECT_NEAR(card->width(), (inner - (slots - 1) * 10) / slots, 0.5);
        EXPECT_NEAR(card->mapToItem(box, QPointF()).x(), 0, 0.5);
    }
    ASSERT_EQ(headingTop.size(), 2u);
    EXPECT_NEAR(headingTop[0] - headingTop[1], 23, 0.5);
    // A playlist's channel without a group is in the default group; the quality tag follows it.
    test::await(library().markPlayed(*named("Arena FHD"), std::nullopt));
    test::await(library().markPlayed(*named("Bare"), std::nullopt));
    settle();
    ASSERT_TRUE(screen->waitForFrames(2));
    EXPECT_EQ(text("desktop-recent-channel-" + named("Arena FHD")->id(), "home-channel-line"), "Sport · FHD");
    EXPECT_EQ(text("desktop-recent-channel-" + named("Bare")->id(), "home-channel-line"), "Other");
    EXPECT_EQ(home->channels()->count(), 2);
    // The series follows the channels 28 px below.
    EXPECT_TRUE(home->showSeries());
    EXPECT_EQ(home->seriesGap(), 28);
}

TEST_F(HomeShelves, ANarrowHomeKeepsTheMinimumSlotsOfEachShelf) {
    fill();
    screen->window().resize(700, 1240);
    ASSERT_TRUE(show());
    const double inner = 700 - 56;
    const struct {
        QString card;
        int slots;
        double gap;
    } cases[] = {
        {"desktop-recent-channel-" + named("News One")->id(), 4, 10},
        {"desktop-series-" + named("Show")->id(), 3, 13},
        {"desktop-continue-" + named("Dark Night")->id(), 2, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card.toStdString());
        QQuickItem* card = item(c.card);
        ASSERT_TRUE(card);
        EXPECT_NEAR(card->width(), (inner - (c.slots - 1) * c.gap) / c.slots, 0.5);
    }
}

}  // namespace
}  // namespace oxlen
