// Taking an entry off the continue shelf and its Undo over the real controller: a movie, a series
// whose episodes come onto the shelf one after another, a position cleared elsewhere, an episode
// played again before the Undo, a store that refuses a write midway.
#include "home_fixture.h"

namespace oxlen {
namespace {

using namespace std::chrono_literals;

class ContinueRemoval : public test::HomeFixture {
protected:
    QStringList shelf() { return names(*library().continueWatching()); }
    void undo() {
        ASSERT_TRUE(toasts.current() && toasts.current()->hasAction());
        EXPECT_EQ(toasts.current()->actionLabel(), "Undo");
        toasts.current()->runAction();
        settle();
    }
    void waitForWrites() {
        // The undo runs its writes one after another.
        for (int i = 0; i < 20; ++i) {
            test::await(library().saveResumePosition(*named("News One"), 0s, std::nullopt));
            settle();
        }
    }
};

TEST_F(ContinueRemoval, AMovieLeavesTheShelfAndUndoBringsItBack) {
    watch(named("Dark Night"), 65s);
    ASSERT_EQ(shelf(), QStringList{"Dark Night"});
    test::await(home->removal().remove(named("Dark Night")));
    settle();
    EXPECT_TRUE(shelf().isEmpty());
    EXPECT_EQ(home->continueCards()->count(), 0);
    EXPECT_EQ(toastText(), "Removed from Continue Watching.");
    undo();
    waitForWrites();
    EXPECT_EQ(library().resumePosition(*named("Dark Night")), 65000);
    EXPECT_EQ(shelf(), QStringList{"Dark Night"});
}

TEST_F(ContinueRemoval, ASeriesIsClearedEpisodeByEpisodeAndUndoSparesAReplayedOne) {
    watch(episode(1), 100s);
    watch(episode(2), 200s);
    watch(episode(3), 300s);
    watch(named("Dark Night"), 65s);
    ASSERT_EQ(shelf().size(), 2);
    test::await(home->removal().remove(episode(3)));
    settle();
    EXPECT_EQ(shelf(), QStringList{"Dark Night"});
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(library().resumePosition(*episode(n)), 0) << n;
    EXPECT_EQ(toastText(), "Removed from Continue Watching.");

    // Episode 2 is played again before the Undo: its new position stands.
    test::await(library().saveResumePosition(*episode(2), 250s, std::nullopt));
    undo();
    waitForWrites();
    EXPECT_EQ(library().resumePosition(*episode(1)), 100000);
    EXPECT_EQ(library().resumePosition(*episode(2)), 250000);
    EXPECT_EQ(library().resumePosition(*episode(3)), 300000);
}

TEST_F(ContinueRemoval, AnEntryClearedElsewhereSaysNothing) {
    watch(named("Dark Night"), 65s);
    test::await(library().saveResumePosition(*named("Dark Night"), 0s, std::nullopt));
    test::await(home->removal().remove(named("Dark Night")));
    EXPECT_EQ(toasts.current(), nullptr);
}

TEST_F(ContinueRemoval, ARefusedClearingPutsBackWhatWasClearedAndSaysItFailed) {
    test::MemoryPreferencesStore store;
    start(&store);
    watch(episode(1), 100s);
    watch(episode(2), 200s);
    watch(episode(3), 300s);
    // The second clearing of the removal is refused, the writes after it go through.
    int writes = 0;
    store.refuseWrite = [&writes](const QString& key) {
        return key == QLatin1String("resume_positions") && ++writes == 2;
    };
    test::await(home->removal().remove(episode(3)));
    waitForWrites();
    EXPECT_EQ(toastText(), "The operation could not be completed. Check your details and try again.");
    EXPECT_FALSE(toasts.current()->hasAction());
    EXPECT_EQ(library().resumePosition(*episode(1)), 100000);
    EXPECT_EQ(library().resumePosition(*episode(2)), 200000);
    EXPECT_EQ(library().resumePosition(*episode(3)), 300000);
    EXPECT_EQ(shelf(), QStringList{"Show S01E03"});
}

TEST_F(ContinueRemoval, ArtworkAndKeyOfAnEntry) {
    const MediaItemPtr first = episode(1);
    const MediaItemPtr series = named("Show");
    EXPECT_EQ(continueKey(library(), *first), series->id());
    EXPECT_EQ(continueKey(library(), *named("Dark Night")), named("Dark Night")->id());
    EXPECT_EQ(continueArtworkUrl(library(), *named("Dark Night")), "");
    EXPECT_EQ(continueArtworkUrl(library(), *first), series->imageUrl());
}

}  // namespace
}  // namespace oxlen
