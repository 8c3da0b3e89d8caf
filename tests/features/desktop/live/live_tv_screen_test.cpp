/*
 * Feeds the live tab's model with clicks, keys, library changes and lifecycle news and reads back
 * the visible channels, the selection, the player opens, the toasts and the preview session. The
 * preview's delay, the background limit and the double-click gap run on the fake timers and clock,
 * so the tests can stand exactly on a limit. Library changes and the player's end arrive through
 * the event loop, so settle() comes before their checks. Tests with several cases either go on
 * from the state of the case before or build a new model for each.
 */
#include "live_tv_fixture.h"

#include "core/services/tv/tv_programs.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "support/scoped_time_zone.h"

#include <QSignalSpy>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using test::LiveTvFixture;

class LiveTvScreen : public LiveTvFixture {};

TEST_F(LiveTvScreen, LayoutForTheSize) {
    // Widths are written as content plus the 56 the layout takes off. The preview is 16:9: 399 of
    // content gives 399 * 9 / 16 = 224.44 high, 400 gives 225. At 560 high the height is held to
    // 240, so from 240 * 16 / 9 = 426.67 of content on a wider screen gains nothing in height; the
    // banner takes that limit down to 192.
    struct Case {
        const char* name;
        double width, height;
        bool banner;
        int columns;
        double previewHeight;
        bool guideBox;
    } cases[] = {
        {"399 content: 2 columns", 399 + 56, 560, false, 2, 399.0 * 9 / 16, false},
        {"400 content: 3 columns", 400 + 56, 560, false, 3, 225, false},
        {"560 content: 4 columns", 560 + 56, 560, false, 4, 240, false},
        {"427 content, 560 high", 427 + 56, 560, false, 3, 240, false},
        {"with the banner", 1000, 560, true, 4, 192, true},
        {"never below 140", 1000, 300, false, 4, 140, true},
        {"never above 360", 2000, 1200, false, 4, 360, true},
        {"guide box needs 260 beside", 426.67 + 16 + 260 + 56, 560, false, 4, 240, true},
        {"one pixel short of it", 426.67 + 16 + 259 + 56, 560, false, 4, 240, false},
    };
    for (const auto& c : cases) {
        const auto l = LiveTvLayout::of(c.width, c.height, c.banner);
        EXPECT_EQ(l.columns, c.columns) << c.name;
        EXPECT_NEAR(l.previewHeight, c.previewHeight, 0.01) << c.name;
        EXPECT_NEAR(l.previewWidth, l.previewHeight * 16 / 9, 0.01) << c.name;
        // The box needs 260 beside the preview and a gap of 16: 426.67 + 16 + 260 = 702.67 of
        // content just fits, one less does not. With 560 of content about 117 would be left.
        EXPECT_EQ(l.guideBoxFits(), c.guideBox) << c.name;
    }
}

// A card's second line: the quality tag, else the number from 1, then the group label.
TEST_F(LiveTvScreen, TheCardLineIsTheQualityOrTheNumberThenTheGroup) {
    struct Case {
        const char* name;
        int number;
        const char* line;
    } cases[] = {
        {"Sport Arena 4K", 7, "4K · Sport"},
        {"Sport Arena", 7, "7 · Sport"},
        {"Sport Arena", 0, "Sport"},
    };
    for (const auto& c : cases) {
        // The item has just a name and a group, so the quality tag can come from the name alone.
        // The 7 of the first case gives way to it, and a number of 0 counts as none.
        const MediaItemPtr item =
            test::channel(QStringLiteral("c"), {.name = QString::fromUtf8(c.name), .group = QStringLiteral("Sport")});
        // The middle dot is not ASCII; read as Latin-1 it would turn into two characters and never
        // match.
        EXPECT_EQ(LiveChannelsModel::infoLine(texts, *item, c.number), QString::fromUtf8(c.line)) << c.name;
    }
}

TEST_F(LiveTvScreen, CategoriesSearchAndTheirRepair) {
    EXPECT_EQ(visibleIds().size(), 6);
    EXPECT_EQ(selected(), QStringLiteral("live-1"));
    EXPECT_EQ(model->headerText(), QStringLiteral("Panel · 6 channels"));
    ASSERT_EQ(model->groupChips().size(), 3);
    EXPECT_EQ(model->groupChips()[1].toMap()[QStringLiteral("count")].toInt(), 2);

    model->selectGroup(QStringLiteral("Sport"));
    EXPECT_EQ(visibleIds(), (QStringList{"live-3", "live-4"}));
    // live-1 was selected before and is not in Sport, so the selection has to move.
    EXPECT_EQ(selected(), QStringLiteral("live-3")) << "a category change selects its first channel";

    // The name alone is searched, each token anywhere in it; the group is not.
    model->selectGroup(QVariant());
    // The empty QVariant above stands for All, so the search runs over the six channels. Case does
    // not matter: "two" finds News Two, Sport Two 4K and Kids Two.
    model->setQuery(QStringLiteral("two"));
    EXPECT_EQ(visibleIds(), (QStringList{"live-2", "live-4", "live-6"}));
    model->setQuery(QStringLiteral("sport"));
    EXPECT_EQ(visibleIds(), (QStringList{"live-3", "live-4"}));
    // Both tokens must be in the name: Sport One and Kids One have "one" but no "hd".
    model->setQuery(QStringLiteral("one hd"));
    EXPECT_EQ(visibleIds(), (QStringList{"live-1"}));
    // A search left in place would also filter the lists checked below.
    model->setQuery(QString());

    // A saved list gets a chip once it holds a channel; deleting the selected one returns to All.
    const SavedList list = test::await(
        controller->library().createExtraList(QStringLiteral("Evening"), controller->library().live()->at(4)));
    settle();
    // The list was created with at(4), the fifth channel, live-5, so it has a chip from the start.
    ASSERT_EQ(model->listChips().size(), 1);
    const QString listKey = model->listChips()[0].toMap()[QStringLiteral("key")].toString();
    // A saved list is selected by its chip's key through the same call as a group.
    model->selectGroup(listKey);
    EXPECT_EQ(visibleIds(), QStringList{"live-5"});
    test::await(controller->library().deleteExtraList(list.id));
    settle();
    // No selection means All.
    EXPECT_FALSE(model->selection());
    EXPECT_EQ(visibleIds().size(), 6);

    // Hiding the selected group returns to All, which leaves the hidden channels out.
    model->selectGroup(QStringLiteral("Kids"));
    test::await(controller->library().setCategoryLayout(MediaKind::live, {QStringLiteral("Kids")}, {}));
    settle();
    EXPECT_FALSE(model->selection());
    // Kids held live-5 and live-6; a hidden group is missing from All as well.
    EXPECT_EQ(visibleIds(), (QStringList{"live-1", "live-2", "live-3", "live-4"}));
}

TEST_F(LiveTvScreen, EmptyStates) {
    // Hides all three groups: the library still has its six channels, but All has nothing to show.
    test::await(controller->library().setCategoryLayout(
        MediaKind::live, {QStringLiteral("News"), QStringLiteral("Sport"), QStringLiteral("Kids")}, {}));
    settle();
    EXPECT_EQ(model->body(), QStringLiteral("empty"));
    EXPECT_TRUE(model->allHidden());
    model->setQuery(QStringLiteral("x"));
    EXPECT_FALSE(model->allHidden()) << "with a search text the plain empty state shows";
    model->setQuery(QString());
    model->selectGroup(liveMyListKey());
    EXPECT_TRUE(model->emptyIsMyList());
    // The groups are still hidden, yet an empty My list has its own message, which goes first.
    EXPECT_FALSE(model->allHidden());
    // My list shows its channels whatever their group.
    test::await(controller->library().toggleWatchlist(*controller->library().live()->at(5)));
    settle();
    // at(5) is live-6 of the hidden Kids group.
    EXPECT_EQ(visibleIds(), QStringList{"live-6"});
    EXPECT_EQ(model->body(), QStringLiteral("grid"));
}

TEST_F(LiveTvScreen, ArrowKeysAndEnter) {
    model->setSize(400 + 56, 800);  // 3 columns
    ASSERT_EQ(model->columns(), 3);
    // The steps run in order on one model, each from the selection the last one left. With 3
    // columns the first row is live-1 to live-3 and the second live-4 to live-6, so Down adds
    // three: live-3 to live-6. Left is refused in the search field because the text cursor needs
    // it, while Up and Down have no use in a single line.
    struct Step {
        int key;
        bool press, autoRepeat, search;
        bool handled;
        const char* selectedAfter;
    } steps[] = {
        {Qt::Key_Up, true, false, false, true, "live-1"},    // first row: stays
        {Qt::Key_Left, true, false, false, true, "live-1"},  // first channel: stays
        {Qt::Key_Right, true, false, false, true, "live-2"},
        {Qt::Key_Right, true, true, false, true, "live-3"},     // a held arrow repeats
        {Qt::Key_Right, false, false, false, false, "live-3"},  // key-up
        {Qt::Key_Up, true, false, false, true, "live-3"},       // first row, not its first: stays
        {Qt::Key_Down, true, false, false, true, "live-6"},
        {Qt::Key_Down, true, false, false, true, "live-6"},  // last row: clamped
        {Qt::Key_Left, true, false, true, false, "live-6"},  // reaches the search field
        {Qt::Key_Up, true, false, true, true, "live-3"},     // moves also from the search field
        {Qt::Key_Space, true, false, false, false, "live-3"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(model->onKey(s.key, s.press, s.autoRepeat, s.search, false), s.handled) << s.key;
        EXPECT_EQ(selected(), QString::fromLatin1(s.selectedAfter)) << s.key;
    }
    // Enter held: one open; Enter in the search field opens too.
    EXPECT_TRUE(model->onKey(Qt::Key_Return, true, false, true, false));
    EXPECT_FALSE(model->onKey(Qt::Key_Return, true, true, true, false)) << "a repeat is no key-down";
    settle();
    ASSERT_EQ(launcher.opens.size(), 1u);
    EXPECT_EQ(launcher.opens[0].request.item->id(), QStringLiteral("live-3"));
    // The channel was reached by the steps above, so Enter opens the current selection, here in
    // the window.
    EXPECT_FALSE(launcher.opens[0].request.fullScreen);
}

// The card focus follows the selection only when a card has the focus, and only when it moved.
TEST_F(LiveTvScreen, TheCardFocusFollowsAMovedSelection) {
    struct Step {
        const char* name;
        int key;
        bool cardFocused;
        int focusMoves;
    } steps[] = {
        {"the first channel stays", Qt::Key_Left, true, 0},
        {"a card has the focus", Qt::Key_Right, true, 1},
        {"the screen has it", Qt::Key_Right, false, 0},
    };
    for (const auto& s : steps) {
        // A new spy for each step, so its count starts at zero while the selection goes on from
        // live-1 over live-2 to live-3.
        QSignalSpy focus(model.get(), &LiveTvScreenModel::focusCardRequested);
        EXPECT_TRUE(model->onKey(s.key, true, false, false, s.cardFocused)) << s.name;
        EXPECT_EQ(focus.count(), s.focusMoves) << s.name;
    }
}

TEST_F(LiveTvScreen, RevealScrollsOnlyAsFarAsTheRowNeeds) {
    model->setSize(400 + 56, 800);  // 3 columns, rows 113 apart
    // The arguments are the channel's index, the present scroll position and the height of the
    // view. The first row is in view already.
    EXPECT_EQ(model->revealY(0, 0, 200), 0);
    EXPECT_EQ(model->revealY(3, 0, 200), 17);  // 113 + 104 - 200
    // Index 3 starts the second row, from 113 to 217. A view from 50 to 250 holds it whole, so
    // nothing moves.
    EXPECT_EQ(model->revealY(3, 50, 200), 50);
    // The first row begins above 50, so the view goes up to its top.
    EXPECT_EQ(model->revealY(0, 50, 200), 0);
}

TEST_F(LiveTvScreen, DoubleClicksWithin400Ms) {
    struct Case {
        const char* name;
        // The limit is exclusive: 399 ms makes a double click, 400 ms makes two single ones. Three
        // clicks 100 ms apart give one open, not two.
        std::vector<int> gapsMs;  // between clicks on the same card
        size_t opens;
    } cases[] = {
        {"399 ms apart", {399}, 1},
        {"400 ms apart", {400}, 0},
        {"a third quick click only selects", {100, 100}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.opens.clear();
        // A new model has no earlier click to pair with the first one of this case.
        model = makeModel();
        clock.advance(10s);
        model->tapChannel(1);
        for (int gap : c.gapsMs) {
            clock.advance(std::chrono::milliseconds(gap));
            model->tapChannel(1);
        }
        settle();
        EXPECT_EQ(selected(), QStringLiteral("live-2"));
        EXPECT_EQ(launcher.opens.size(), c.opens);
        // The launcher holds an open until it is told otherwise; it has to end before the next
        // case replaces the model.
        for (auto& open : launcher.opens) open.closed->finish();
        settle();
    }
    // A card activated from the keyboard opens at once.
    launcher.opens.clear();
    model = makeModel();
    // The second argument marks the keyboard: one call is enough, with no second click to wait
    // for.
    model->tapChannel(2, true);
    settle();
    EXPECT_EQ(launcher.opens.size(), 1u);
}

TEST_F(LiveTvScreen, TheReturnSelectsTheChannelThePlayerShowedLast) {
    // In the first case All is shown, so live-4 can be selected and scrolled to. In the second
    // News shows just live-1 and live-2; live-4 is not among them, so the selection stays and
    // nothing scrolls.
    struct Case {
        const char* name;
        const char* group;  // the selection while the player was open
        int lastShown;      // index into the live list
        const char* selectedAfter;
    } cases[] = {
        {"switched to a visible channel", nullptr, 3, "live-4"},
        {"switched to one not shown", "News", 3, "live-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.opens.clear();
        model = makeModel();
        if (c.group) model->selectGroup(QString::fromLatin1(c.group));
        frame();
        model->openCurrent(false);
        settle();
        ASSERT_EQ(launcher.opens.size(), 1u);
        EXPECT_TRUE(model->opening());
        // Set up after the open, so it counts only what the return asks for.
        QSignalSpy reveal(model.get(), &LiveTvScreenModel::revealRequested);
        // Plays the part of the player, which leaves its last channel in the request's shared
        // return object. This must happen before close(), since the model reads it once the open
        // ends.
        launcher.opens[0].request.liveReturn->item = controller->library().live()->at(size_t(c.lastShown));
        launcher.close();
        settle();
        EXPECT_FALSE(model->opening());
        frame();
        EXPECT_EQ(selected(), QString::fromLatin1(c.selectedAfter));
        EXPECT_EQ(reveal.count(), c.group ? 0 : 1);
    }
}

TEST_F(LiveTvScreen, OpensFromMyListPassItsChannels) {
    test::await(controller->library().toggleWatchlist(*controller->library().live()->at(3)));
    test::await(controller->library().toggleWatchlist(*controller->library().live()->at(0)));
    settle();
    // My list now holds live-4 and live-1, the two channels the request has to carry.
    model->selectGroup(liveMyListKey());
    model->openCurrent(true);
    settle();
    ASSERT_EQ(launcher.opens.size(), 1u);
    ASSERT_TRUE(launcher.opens[0].request.channelList);
    EXPECT_EQ(launcher.opens[0].request.channelList->size(), 2u);
    EXPECT_TRUE(launcher.opens[0].request.fullScreen);
    // The first open must end, or the next one would be ignored.
    launcher.close();
    settle();
    model->selectGroup(QVariant());
    model->openCurrent(false);
    settle();
    // The launcher keeps finished opens, so the second request is at index 1.
    ASSERT_EQ(launcher.opens.size(), 2u);
    EXPECT_FALSE(launcher.opens[1].request.channelList) << "elsewhere the player walks the group";
}

TEST_F(LiveTvScreen, AFailedOpenCleansUpAndSaysSo) {
    model->openCurrent(false);
    settle();
    // The first open has not been closed yet, so this call is dropped without queueing.
    model->openCurrent(false);  // one open at a time
    settle();
    ASSERT_EQ(launcher.opens.size(), 1u);
    launcher.fail();
    settle();
    // The flag has to fall after a failure too, or the tab could never open a player again.
    EXPECT_FALSE(model->opening());
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.current()->message(), texts.operationFailed());
}

// My list that does not apply the toggle (a reset of all data runs) is no quiet success.
TEST_F(LiveTvScreen, AToggleThatIsNotAppliedSaysTheOperationFailed) {
    ASSERT_TRUE(model->current());
    // Started but not awaited: the toggle below has to arrive while the reset is running.
    const QFuture<void> reset = controller->sources().reset();
    ASSERT_TRUE(model->current()) << "the channels are still shown";
    model->toggleFavorite();
    ASSERT_TRUE(test::waitUntil([&] { return toasts.current() != nullptr; }));
    EXPECT_EQ(toasts.current()->message(), texts.operationFailed());
    EXPECT_EQ(toasts.current()->type(), Toast::Type::Error);
    // Waits for the reset to end, so it does not run on into the fixture's teardown.
    EXPECT_TRUE(test::waitFor(reset, 30s));
}

TEST_F(LiveTvScreen, WatchFromStartWithinTheArchive) {
    test::ScopedTimeZone zone("UTC");
    const qint64 day = 86'400'000;
    // Taken once, before the clock moves. The model's own time moves with the minute tick alone,
    // so the seconds added below do not count towards a programme's age.
    const QDateTime now = clock.now();
    model->selectGroup(QStringLiteral("News"));  // live-1 keeps 3 days, live-2 2^31 - 1
    // The limit is inclusive: exactly 3 days is offered, one second more is not. The third case
    // goes back 146,000 days, about 1.26 * 10^13 ms, and the stored archive length in milliseconds
    // is near 1.86 * 10^17, so both need 64-bit arithmetic.
    struct Case {
        const char* name;
        int row;
        qint64 startedAgoMs;
        bool offered;
    } cases[] = {
        {"exactly the archive's days ago", 0, 3 * day, true},
        {"a second earlier", 0, 3 * day + 1000, false},
        {"days as stored, unbounded", 1, 400LL * 365 * day, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guide.asked.clear();
        // Setting the same guide again would keep its data. Taking it away first drops the
        // programmes, so the second case asks for live-1 anew.
        model->setGuide({});
        model->setGuide({&guide, &guideChanges});
        clock.advance(1s);  // no double click
        model->tapChannel(c.row);
        frame();
        ASSERT_EQ(guide.asked.size(), 1u);
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch() - c.startedAgoMs);
        // The programme runs until ten minutes after now, so it is the current one in each case.
        test::ScriptedGuide::answer(guide.asked[0], TvPrograms{{"Long", start, now.addSecs(600), {}}});
        settle();
        EXPECT_EQ(model->fromStartOffered(), c.offered);
    }
    launcher.opens.clear();
    // Uses what the last case left: live-2 selected, with its long programme.
    model->watchFromStart();
    settle();
    ASSERT_EQ(launcher.opens.size(), 1u);
    ASSERT_TRUE(launcher.opens[0].request.catchup);
    EXPECT_EQ(launcher.opens[0].request.catchup->title, QStringLiteral("Long"));
    EXPECT_TRUE(launcher.opens[0].request.fullScreen);
    EXPECT_FALSE(launcher.opens[0].request.liveReturn->handover) << "no hand-over for an archive window";
}

TEST_F(LiveTvScreen, BackgroundStopsAMutedPreviewAfterAMinute) {
    frame();
    // The preview starts 800 ms after the frame that wanted it.
    timers.advance(800ms);
    settle();
    ASSERT_TRUE(model->preview()->session());
    lifecycle.tell(AppLifecycleState::hidden);
    // 59,999 ms and then 1 ms make exactly the minute at which a muted preview stops.
    timers.advance(59'999ms);
    frame();
    EXPECT_TRUE(model->preview()->session());
    timers.advance(1ms);
    frame();
    EXPECT_FALSE(model->preview()->session());
    lifecycle.tell(AppLifecycleState::resumed);
    frame();
    timers.advance(800ms);
    settle();
    EXPECT_TRUE(model->preview()->session()) << "starts again in the foreground";

    // With sound it plays on.
    model->toggleMute();
    lifecycle.tell(AppLifecycleState::hidden);
    // More than the minute, so a muted preview would be gone by now.
    timers.advance(61'000ms);
    frame();
    EXPECT_TRUE(model->preview()->session());
    lifecycle.tell(AppLifecycleState::resumed);
    // Muted again, since with sound the last part would not stop.
    model->toggleMute();
    // A minimised window counts as hidden though X11 tells it as inactive.
    model->setWindowMinimized(true);
    // Inactive alone does not say hidden; together with the minimised window set above it does.
    lifecycle.tell(AppLifecycleState::inactive);
    timers.advance(61'000ms);
    frame();
    EXPECT_FALSE(model->preview()->session()) << "still minimised: muted, it stops";
}

TEST_F(LiveTvScreen, InactiveTabOrAPageOverItStopsThePreview) {
    frame();
    timers.advance(800ms);
    settle();
    ASSERT_TRUE(model->preview()->session());
    // Both flags are set because an open popup also covers the page. Closing the menu while the
    // cover stays leaves a real page on top, and then the preview stops.
    model->setMenuOpen(true);
    model->setCovered(true);
    frame();
    EXPECT_TRUE(model->preview()->session()) << "the tab's own popup does not cover it";
    model->setMenuOpen(false);
    frame();
    EXPECT_FALSE(model->preview()->session());
    model->setCovered(false);
    frame();
    timers.advance(800ms);
    settle();
    ASSERT_TRUE(model->preview()->session());
    model->setActive(false);
    // No frame in between: leaving the tab must not wait for one that may not come.
    EXPECT_FALSE(model->preview()->session()) << "at once";
    QSignalSpy focus(model.get(), &LiveTvScreenModel::focusScreenRequested);
    model->setActive(true);
    frame();
    EXPECT_EQ(focus.count(), 1) << "takes the focus after the next frame";
}

// The tab destroyed while its player launches, and while the player holds the preview's engine:
// the hand-over is cancelled and the engine goes once nobody holds it.
TEST_F(LiveTvScreen, ATabTornDownMidOpenLeavesNoEngine) {
    struct Case {
        const char* name;
        bool adopted;
    } cases[] = {{"mid-launch", false}, {"while the player holds the engine", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.opens.clear();
        // Cleared so that the count below is of this case's sessions.
        sessions.made.clear();
        model = makeModel();
        frame();
        timers.advance(800ms);
        settle();
        ASSERT_EQ(sessions.made.size(), 1u);
        sessions.last().opened();
        settle();
        model->openCurrent(true);
        settle();
        ASSERT_EQ(launcher.opens.size(), 1u);
        // Held by the test because the model, which made it, is destroyed before it is checked.
        const auto handover = launcher.opens[0].request.liveReturn->handover;
        ASSERT_TRUE(handover);
        if (c.adopted) {
            ASSERT_TRUE(handover->adopt(QStringLiteral("live-1")));
        }
        model.reset();
        settle();
        // The launcher's open has not ended, so the engine must outlive the model in both cases.
        EXPECT_FALSE(sessions.last().disposed) << "the player may still show it";
        // A player that took the engine gives it back itself. In the other case nobody calls
        // finish(), and the end of the open has to settle the hand-over.
        if (c.adopted) handover->finish(true);
        launcher.close();
        settle();
        EXPECT_TRUE(handover->finished());
        EXPECT_TRUE(sessions.last().disposed);
    }
}

TEST_F(LiveTvScreen, TheOpenHandsThePreviewsEngineOverAndTakesItBack) {
    frame();
    timers.advance(800ms);
    settle();
    // The reference stays for the comparison at the end, which is by address: an equal but new
    // session would not pass.
    auto& session = sessions.last();
    session.opened();
    settle();
    model->openCurrent(true);
    frame();
    ASSERT_EQ(launcher.opens.size(), 1u);
    const auto handover = launcher.opens[0].request.liveReturn->handover;
    ASSERT_TRUE(handover);
    EXPECT_FALSE(model->preview()->session()) << "the engine is the player's";
    // The player takes the engine by naming the channel it wants to show.
    ASSERT_TRUE(handover->adopt(QStringLiteral("live-1")));
    handover->finish(true);
    launcher.close();
    settle();
    // One frame and no 800 ms: a returned engine is shown again straight away.
    frame();
    EXPECT_EQ(model->preview()->session().get(), &session) << "the same engine, without the delay";
    EXPECT_EQ(sessions.made.size(), 1u);
}

TEST_F(LiveTvScreen, ChangingSourceClearsTheGuideAndTheKey) {
    frame();
    ASSERT_EQ(guide.asked.size(), 1u);
    // An empty answer is enough to leave an entry that the source change must clear.
    test::ScriptedGuide::answer(guide.asked[0], TvPrograms{});
    settle();
    EXPECT_TRUE(model->programs().contains(QStringLiteral("live-1")));
    const QString key = model->sourceKey();
    // The added playlist becomes the current source, in place of the panel.
    test::await(
        controller->sources().addM3uFile("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n",
                                         QStringLiteral("Local")),
        30s);
    settle();
    EXPECT_NE(model->sourceKey(), key);
    EXPECT_TRUE(model->programs().isEmpty());
    EXPECT_TRUE(model->guideRequests().isEmpty());
}

}  // namespace
}  // namespace oxlen
