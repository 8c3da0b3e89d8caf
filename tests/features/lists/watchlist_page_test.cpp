// The My list page over the real controller (SQLite and preferences in a temporary folder): the
// layout for a width, the partition into channels and posters per tab with its counts, both
// orders, the saved lists and their fall-back to My list, and the removals with their Undo.
#include "watchlist_fixture.h"

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using Tab = WatchlistPageModel::Tab;
using Sort = WatchlistPageModel::Sort;

class WatchlistPage : public test::WatchlistFixture {};

// The cases sit on both sides of each step. Of the width, 56 goes to margins. A poster column
// takes 164 including its gap of 14, so 697 gives 655 / 164, just under 4, and 698 gives exactly
// 4; the result is held between 3 and 8. Channel cards go from two to three at 480 usable and to
// four at 700.
TEST_F(WatchlistPage, TheWidthGivesThePosterColumnsAndTheChannelCardsPerRow) {
    struct Case {
        double width;
        int columns;
        int perRow;
    };
    const Case cases[] = {
        {800, 4, 4},   // 744 usable
        {500, 3, 2},   // 444: the grid's lower bound
        {0, 3, 2},     // nothing usable still lays out
        {697, 3, 3},   // 641 + 14 falls short of four tiles of 164
        {698, 4, 3},   // 642 + 14 = 4 × 164
        {535, 3, 2},   // 479: under three cards
        {536, 3, 3},   // 480
        {755, 4, 3},   // 699
        {756, 4, 4},   // 700
        {1400, 8, 4},  // 1344 + 14 fits 8 exactly
        {5000, 8, 4},  // never more than 8
    };
    for (const Case& c : cases) {
        const QVariantMap grid = page->posterGrid(c.width);
        const QVariantMap row = page->channelRow(c.width);
        EXPECT_EQ(grid[QStringLiteral("columns")].toInt(), c.columns) << c.width;
        EXPECT_EQ(row[QStringLiteral("perRow")].toInt(), c.perRow) << c.width;
        // The tiles and their gaps fill the usable width exactly.
        const double usable = std::max(0.0, c.width - 56);
        const double tile = grid[QStringLiteral("tileWidth")].toDouble();
        // At width 0 the equation cannot hold, since two gaps alone need 28. Only the counts and
        // the height rule are checked there.
        if (usable > 0) {
            EXPECT_DOUBLE_EQ(tile * c.columns + 14 * (c.columns - 1), usable) << c.width;
            // Channel cards are 10 apart, not 14. At 800 that gives (744 - 30) / 4 = 178.5 for
            // each card.
            EXPECT_DOUBLE_EQ(row[QStringLiteral("cardWidth")].toDouble() * c.perRow + 10 * (c.perRow - 1), usable)
                << c.width;
        }
        EXPECT_DOUBLE_EQ(grid[QStringLiteral("tileHeight")].toDouble(), tile * 1.35 + 46) << c.width;
    }
    // 744 usable less three gaps of 14 leaves 702, and 702 / 4 = 175.5.
    EXPECT_DOUBLE_EQ(page->posterGrid(800)[QStringLiteral("tileWidth")].toDouble(), 175.5);
}

TEST_F(WatchlistPage, EachTabShowsItsKindsWhileTheCountsStayTheSame) {
    // The adding order mixes the kinds on purpose. By recency alone Alpha would come before Show,
    // so Show leading in All proves that series are placed first.
    addToMyList({"Dark Night", "News One", "Show S01E01", "Alpha", "Sport HD"});
    ASSERT_EQ(myList(), (QStringList{"Dark Night", "News One", "Show", "Alpha", "Sport HD"}))
        << "an episode goes onto My list as its series";
    struct Case {
        Tab tab;
        QStringList channels;
        QStringList posters;
    };
    // Recently added: the last added first; in All the series before the movies.
    const Case cases[] = {
        {Tab::all, {"Sport HD", "News One"}, {"Show", "Alpha", "Dark Night"}},
        {Tab::movies, {}, {"Alpha", "Dark Night"}},
        {Tab::series, {}, {"Show"}},
        {Tab::channels, {"Sport HD", "News One"}, {}},
    };
    for (const Case& c : cases) {
        page->selectTab(int(c.tab));
        EXPECT_EQ(page->tab(), c.tab);
        EXPECT_EQ(titles(*page->channels()), c.channels) << int(c.tab);
        EXPECT_EQ(titles(*page->posters()), c.posters) << int(c.tab);
        // All, movies, series and channels, in that order: 5 = 2 + 1 + 2. The counts describe the
        // list, not the tab, so selecting a tab must not change them.
        EXPECT_EQ(page->counts(), (WatchlistPageModel::Counts{5, 2, 1, 2})) << int(c.tab);
        EXPECT_FALSE(page->empty());
    }
    // The chips read their counts; the current one is selected.
    const QVariantMap channelsChip = page->tabs()[3].toMap();
    EXPECT_EQ(channelsChip[QStringLiteral("name")], "channels");
    EXPECT_EQ(channelsChip[QStringLiteral("accessibleLabel")], "Channels, 2");
    // The loop ended on the channels tab, so this chip is the selected one and the first is not.
    EXPECT_TRUE(channelsChip[QStringLiteral("selected")].toBool());
    EXPECT_FALSE(page->tabs()[0].toMap()[QStringLiteral("selected")].toBool());
}

// My list turns an episode into its series, but a saved list keeps the episode itself. The page
// still has to file it under series, both in the count and on the tab.
TEST_F(WatchlistPage, AnEpisodeInASavedListCountsAndShowsAsSeries) {
    MediaItemPtr episode;
    for (const MediaItemPtr& item : *library().visibleOfKind(MediaKind::episode))
        if (item->name() == "Show S01E02") episode = item;
    ASSERT_TRUE(episode);
    SavedList late = test::await(library().createExtraList(QStringLiteral("Late")));
    test::await(library().addToExtraList(late.id, *episode));
    test::await(library().addToExtraList(late.id, *named("Dark Night")));
    settle();
    page->selectList(late.id);
    // Two items: Dark Night as the one movie, the episode as the one series, no channel.
    EXPECT_EQ(page->counts(), (WatchlistPageModel::Counts{2, 1, 1, 0}));
    page->selectTab(int(Tab::series));
    // Has to be an assertion that stops the test, because front() below needs at least one row.
    ASSERT_EQ(page->posters()->count(), 1);
    EXPECT_NE(titles(*page->posters()).front(), "Dark Night");
    page->selectTab(int(Tab::movies));
    EXPECT_EQ(titles(*page->posters()), QStringList{"Dark Night"});
}

TEST_F(WatchlistPage, ATabWithoutItsKindIsEmptyWhileOthersAreNot) {
    addToMyList({"News One"});
    page->selectTab(int(Tab::movies));
    // Emptiness is judged on what the tab shows. The list holds a channel, yet the movies tab
    // gives the same text as a list with nothing in it.
    EXPECT_TRUE(page->empty());
    EXPECT_EQ(page->emptyText(), "Your list is empty.");
    page->selectTab(int(Tab::all));
    EXPECT_FALSE(page->empty());
}

TEST_F(WatchlistPage, AToZOrdersByTheSearchFormAndKeepsEqualKeysInListOrder) {
    // "alpha" and "Alpha" share a key; "Écran" sorts as "ecran".
    addToMyList({"Écran", "alpha", "Dark Night", "Alpha", "Show S01E02", "Zeta TV", "News One"});
    // Compared by raw characters, "alpha" and "Écran" would both land after "Show". Their places
    // here come from the folded key, and "alpha" stays ahead of "Alpha" because it was added
    // first.
    page->selectSort(int(Sort::alphabetic));
    EXPECT_EQ(page->sortLabel(), "A-Z");
    EXPECT_EQ(titles(*page->posters()), (QStringList{"alpha", "Alpha", "Dark Night", "Écran", "Show"}));
    EXPECT_EQ(titles(*page->channels()), (QStringList{"News One", "Zeta TV"}));

    page->selectSort(int(Sort::recent));
    EXPECT_EQ(page->sortLabel(), "Recently added");
    EXPECT_EQ(titles(*page->posters()), (QStringList{"Show", "Alpha", "Dark Night", "alpha", "Écran"}));
    // The channels read the same in both orders because News One was added last and also comes
    // first in the alphabet.
    EXPECT_EQ(titles(*page->channels()), (QStringList{"News One", "Zeta TV"}));
}

TEST_F(WatchlistPage, EmptyListsSayWhichListIsEmpty) {
    EXPECT_TRUE(page->empty());
    // A default Counts is all zeros.
    EXPECT_EQ(page->counts(), (WatchlistPageModel::Counts{}));
    EXPECT_EQ(page->emptyText(), "Your list is empty.");
    EXPECT_EQ(page->removeLabel(), "Remove from my list");

    const SavedList evening = makeList(QStringLiteral("Evening"), {});
    // The list exists and has no items, which is not the same as a list that is gone: the page
    // stays on it and words its texts for it.
    page->selectList(evening.id);
    EXPECT_TRUE(page->savedListShown());
    EXPECT_TRUE(page->empty());
    EXPECT_EQ(page->emptyText(), "This list is empty");
    EXPECT_EQ(page->removeLabel(), "Remove from 'Evening'");
}

TEST_F(WatchlistPage, TheListChipsFollowTheSourcesListsAndAGoneListFallsBackToMyList) {
    EXPECT_TRUE(page->showListChips()) << "New list is offered while a source is active";
    EXPECT_TRUE(page->showNewList());
    EXPECT_EQ(page->newListLabel(), "+ New list");
    const SavedList evening = makeList(QStringLiteral("Evening"), {"Dark Night", "News One"});
    const SavedList kids = makeList(QStringLiteral("Kids"), {"Alpha"});
    QStringList keys;
    for (const QVariant& chip : page->listChips()) keys << chip.toMap()[QStringLiteral("key")].toString();
    // My list always leads, then the saved lists in the order they were made. The keys carry ids,
    // so renaming a list does not change its key.
    EXPECT_EQ(keys, (QStringList{"desktop-watchlist-list-watchlist", "desktop-watchlist-list-" + evening.id,
                                 "desktop-watchlist-list-" + kids.id}));

    page->selectList(evening.id);
    EXPECT_TRUE(page->listChips()[1].toMap()[QStringLiteral("selected")].toBool());
    EXPECT_FALSE(page->listChips()[0].toMap()[QStringLiteral("selected")].toBool());
    EXPECT_EQ(titles(*page->posters()), QStringList{"Dark Night"});
    EXPECT_EQ(titles(*page->channels()), QStringList{"News One"});

    // Deleted elsewhere: My list, without a word.
    test::await(library().deleteExtraList(evening.id));
    // The deletion went through the library, not the page, so the page learns of it only from a
    // notification.
    settle();
    EXPECT_FALSE(page->savedListShown());
    EXPECT_TRUE(page->listChips()[0].toMap()[QStringLiteral("selected")].toBool());
    // Nothing was put on My list in this test, so its own empty text shows that the page really
    // went back to it.
    EXPECT_EQ(page->emptyText(), "Your list is empty.");
    EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
}

TEST_F(WatchlistPage, ANewListIsShownRenamingKeepsItAndDeletingReturnsToMyList) {
    page->createList();
    // The page opens its dialog within the call, so no settling is needed before answering. The
    // flow's end still has to be awaited before looking at the result.
    ASSERT_TRUE(openDialog());
    openDialog()->submitText(QStringLiteral("Weekend"));
    test::await(page->lastListFlow());
    ASSERT_TRUE(page->savedListShown());
    // Creating a list also selects it. The id comes from the page and the name from the library,
    // which shows that both mean the same list.
    EXPECT_EQ(library().extraListById(page->selectedListId())->name, "Weekend");

    page->listMenu(QStringLiteral("rename"));
    ASSERT_TRUE(openDialog());
    openDialog()->submitText(QStringLiteral("Sunday"));
    test::await(page->lastListFlow());
    settle();
    EXPECT_TRUE(page->savedListShown());
    // The selection goes by id and survives the rename, while the label follows the new name.
    EXPECT_EQ(page->removeLabel(), "Remove from 'Sunday'");

    // A dismissed confirmation deletes nothing.
    page->listMenu(QStringLiteral("delete"));
    ASSERT_TRUE(openDialog());
    openDialog()->dismiss();
    test::await(page->lastListFlow());
    EXPECT_TRUE(page->savedListShown());

    page->listMenu(QStringLiteral("delete"));
    ASSERT_TRUE(openDialog());
    openDialog()->confirm();
    test::await(page->lastListFlow());
    settle();
    EXPECT_FALSE(page->savedListShown());
    EXPECT_TRUE(library().extraLists().isEmpty());
}

TEST_F(WatchlistPage, RemovingFromMyListOffersUndoForFiveSeconds) {
    addToMyList({"Dark Night", "News One"});
    remove(QStringLiteral("Dark Night"));
    EXPECT_EQ(myList(), QStringList{"News One"});
    EXPECT_EQ(titles(*page->posters()), QStringList());
    EXPECT_EQ(toast(), "Removed from My list.");
    undo();
    // My list's Undo adds the item anew, at the end: Dark Night was first and is now second. A
    // saved list puts its item back in its old place instead.
    EXPECT_EQ(myList(), (QStringList{"News One", "Dark Night"}));
    EXPECT_EQ(titles(*page->posters()), QStringList{"Dark Night"});

    // The Undo lasts the toast's 5 s.
    remove(QStringLiteral("News One"));
    ASSERT_TRUE(toasts.current());
    // No view runs here, so the test calls attached() itself before moving the timers by hand.
    toasts.current()->attached();
    timers.advance(4900ms);
    ASSERT_TRUE(toasts.current() && toasts.current()->hasAction());
    // 4900 + 200 ms passes the 5 s mark, and the animation's time on top lets the toast leave
    // completely.
    timers.advance(200ms + Toast::kAnimation);
    settle();
    EXPECT_EQ(toasts.current(), nullptr);
    EXPECT_EQ(myList(), QStringList{"Dark Night"});
}

TEST_F(WatchlistPage, ARemovalInFlightDisablesItsCardAndIgnoresASecondPress) {
    addToMyList({"Dark Night", "Alpha"});
    // Called without waiting, unlike the remove() helper, so that the checks below see the removal
    // still running.
    page->remove(QVariant::fromValue(named("Dark Night")));
    EXPECT_TRUE(page->removal().isRemoving(named("Dark Night")->id()));
    // The card may already be gone (My list changes before its write is done); while shown, its
    // control is off.
    EXPECT_NE(removable(*page->posters(), "Dark Night"), std::optional<bool>(true));
    EXPECT_EQ(removable(*page->posters(), "Alpha"), std::optional<bool>(true)) << "other cards stay live";
    // Kept before the second press, which may replace what lastRemoval() returns. Both are
    // awaited, so a late second write could not slip past the checks.
    const QFuture<void> first = page->lastRemoval();
    page->remove(QVariant::fromValue(named("Dark Night")));
    test::await(first);
    test::await(page->lastRemoval());
    settle();
    // Removal from My list rests on a toggle, so a second press that got through would add the
    // item again.
    EXPECT_EQ(myList(), QStringList{"Alpha"}) << "removed once, not put back by the second press";
    EXPECT_EQ(shown.count("Removed from My list."), 1);
    // The id has to be released once the write is done, or the card's control would stay off if
    // the item came back.
    EXPECT_TRUE(page->removal().removingIds().isEmpty());
}

TEST_F(WatchlistPage, AnItemThatLeftMyListMeanwhileIsNotPutBack) {
    addToMyList({"Dark Night"});
    // The variant is taken once and used in both rounds. It still holds the item after the list
    // has dropped it, as a card on screen would.
    const QVariant card = QVariant::fromValue(named("Dark Night"));
    struct Case {
        const char* name;
        // Takes the item out elsewhere, before or while the card's removal runs.
        bool whileRunning;
    };
    for (const Case c : {Case{"before", false}, Case{"while", true}}) {
        // In the first round the item is already listed, and adding it again would toggle it off,
        // so no names are passed. The second round starts from an empty list and has to add it.
        addToMyList(myList().isEmpty() ? QStringList{"Dark Night"} : QStringList{});
        shown.clear();
        QFuture<WatchlistToggle> elsewhere;
        if (!c.whileRunning) test::await(library().toggleWatchlist(*named("Dark Night")));
        // Started but not awaited, so the page's removal begins while this one may still be
        // running. In the other case the item is gone before the card is pressed.
        if (c.whileRunning) elsewhere = library().toggleWatchlist(*named("Dark Night"));
        page->remove(card);
        if (c.whileRunning) test::await(elsewhere);
        test::await(page->lastRemoval());
        settle();
        EXPECT_EQ(myList(), QStringList()) << c.name;
        // The item left through someone else's action, so the page must not claim the removal or
        // offer an Undo for it.
        EXPECT_FALSE(shown.contains("Removed from My list.")) << c.name << ": " << shown.join(", ").toStdString();
    }
}

TEST_F(WatchlistPage, UndoOfMyListDoesNothingAfterASourceSwitchOrWhenTheItemIsBack) {
    addToMyList({"Dark Night"});
    remove(QStringLiteral("Dark Night"));
    // Put back elsewhere: the Undo does not take it out again.
    addToMyList({"Dark Night"});
    // A plain toggle would take the item off here. The Undo has to see that it is back and leave
    // the list alone.
    undo();
    EXPECT_EQ(myList(), QStringList{"Dark Night"});

    remove(QStringLiteral("Dark Night"));
    ASSERT_TRUE(toasts.current());
    // A guarded pointer, since the toast could be deleted during the source change. The assertion
    // below then fails cleanly, with no dead object touched.
    QPointer<Toast> removed = toasts.current();
    const QString first = controller->sources().session().profile()->id;
    test::await(controller->sources().addM3uFile(test::kOtherPlaylist, QStringLiteral("Other")), 30s);
    settle();
    // Adding a playlist makes it the active source. Without that switch the rest of the test would
    // prove nothing.
    ASSERT_NE(controller->sources().session().profile()->id, first);
    ASSERT_TRUE(removed && removed->hasAction()) << "the source change left the toast";
    removed->runAction();
    settle();
    // Both sources are checked: the item must not land on the one now active, and after switching
    // back it must not be on the first one either.
    EXPECT_TRUE(library().watchlist().empty());
    test::await(controller->sources().switchSource(first), 30s);
    settle();
    EXPECT_EQ(myList(), QStringList()) << "nothing was put back on the first source";
}

TEST_F(WatchlistPage, ARefusedWriteSaysTheOperationFailed) {
    test::MemoryPreferencesStore store;
    // Replaces the controller that SetUp() built with one whose preferences are in this store, so
    // that single writes can be refused.
    start(&store);
    // Done before the refusal is set, because these additions write to the same keys.
    addToMyList({"Dark Night", "Alpha"});
    // The removal's write is refused.
    store.refuseWrite = [](const QString& key) { return key.startsWith(QLatin1String("watchlist_")); };
    remove(QStringLiteral("Dark Night"));
    EXPECT_EQ(toast(), texts.operationFailed());
    // Nothing was removed, so there is nothing to undo.
    EXPECT_FALSE(toasts.current()->hasAction());
    EXPECT_TRUE(page->removal().removingIds().isEmpty());

    // The Undo's write is refused.
    store.refuseWrite = nullptr;
    // Writes are allowed again for this removal, as an Undo is offered only after a success. The
    // refusal is then set before the Undo runs.
    remove(QStringLiteral("Alpha"));
    ASSERT_EQ(toast(), "Removed from My list.");
    store.refuseWrite = [](const QString& key) { return key.startsWith(QLatin1String("watchlist_")); };
    undo();
    EXPECT_EQ(toast(), texts.operationFailed());
}

TEST_F(WatchlistPage, RemovingFromASavedListOffersUndoThatPutsItBackInPlace) {
    const SavedList evening = makeList(QStringLiteral("Evening"), {"Dark Night", "Alpha", "News One"});
    page->selectList(evening.id);
    EXPECT_EQ(page->removeLabel(), "Remove from 'Evening'");
    page->remove(QVariant::fromValue(named("Alpha")));
    // Expecting false, not a missing card, fixes a difference from My list: a saved list keeps its
    // item on show until the write is done.
    EXPECT_EQ(removable(*page->posters(), "Alpha"), std::optional<bool>(false)) << "off while the write runs";
    EXPECT_EQ(removable(*page->posters(), "Dark Night"), std::optional<bool>(true));
    test::await(page->lastRemoval());
    settle();
    EXPECT_EQ(listed(evening), (QStringList{"Dark Night", "News One"}));
    EXPECT_EQ(toast(), "Removed from 'Evening'.");
    // The Undo acts on the list it captured, whatever the page shows by then.
    page->selectList(QString());
    undo();
    // Alpha returns to the middle, where it was, not to the end.
    EXPECT_EQ(listed(evening), (QStringList{"Dark Night", "Alpha", "News One"}));
    EXPECT_TRUE(myList().isEmpty()) << "My list is untouched";

    // Taken out elsewhere first: no toast.
    page->selectList(evening.id);
    // Taken before the removal below, to stand for a card that is still on screen when its item
    // has already left the list.
    const QVariant card = QVariant::fromValue(named("News One"));
    test::await(library().removeFromExtraList(evening.id, *named("News One")));
    // Drops the toasts of the first half, so the check below speaks only for this removal.
    shown.clear();
    page->remove(card);
    test::await(page->lastRemoval());
    settle();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
}

TEST_F(WatchlistPage, SavedListFailuresAreToldAsListErrors) {
    test::MemoryPreferencesStore store;
    start(&store);
    const SavedList evening = makeList(QStringLiteral("Evening"), {"Dark Night", "Alpha"});
    page->selectList(evening.id);
    // The key is built from the active source's id, so it is read after start() has made that
    // source active.
    const QString key = QStringLiteral("src_") + controller->sources().session().profile()->id + "_lists";
    store.refuseWrites.insert(key);
    remove(QStringLiteral("Alpha"));
    EXPECT_EQ(toast(), texts.listSaveFailed());
    // A refused write must leave the list as it was, in content and in order.
    EXPECT_EQ(listed(evening), (QStringList{"Dark Night", "Alpha"}));
    // Lifted so that the next removal succeeds and yields an Undo to try after the switch.
    store.refuseWrites.remove(key);

    // Undo after a source switch is refused by the lists and told.
    remove(QStringLiteral("Alpha"));
    ASSERT_EQ(toast(), "Removed from 'Evening'.");
    QPointer<Toast> removed = toasts.current();
    const QString first = controller->sources().session().profile()->id;
    test::await(controller->sources().addM3uFile(test::kOtherPlaylist, QStringLiteral("Other")), 30s);
    settle();
    EXPECT_FALSE(page->savedListShown()) << "the other source has no such list";
    ASSERT_TRUE(removed && removed->hasAction());
    // The switch itself may have shown something. From here on only the answer to the Undo counts.
    shown.clear();
    removed->runAction();
    settle();
    // Exactly one toast is required, while its wording is left open: it only must not be empty.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_NE(toast(), "") << "the refusal is told";
    test::await(controller->sources().switchSource(first), 30s);
    settle();
    // Back on the first source, Alpha is still gone, so the refused Undo wrote nothing there.
    EXPECT_EQ(listed(evening), QStringList{"Dark Night"});
}

}  // namespace
}  // namespace oxlen
