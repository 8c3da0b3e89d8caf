// The desktop player session's volume memory across the players of a run, its shortcuts flag and
// which session answers F11. The window's modes against the real window manager are in
// tests/features/player_views.
#include "features/player/desktop_player_session.h"

#include "support/futures.h"
#include "support/scripted_messenger.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace oxlen {
namespace {

// One player's engine volume, as the session applies it.
struct Player {
    // Each value the session pushed, in order: an empty list means the opening left the engine
    // alone, which the engine's volume by itself could not show.
    std::vector<double> applied;
    double engineVolume = 100;
    // Last member, so it is destroyed first, while the two fields its callbacks use still exist.
    std::unique_ptr<DesktopPlayerSession> session;

    // The callbacks capture this player's address, so a Player has to stay where it is while its
    // session lives; the tests keep each one as a local. Without an initial value, and with
    // nothing remembered, the session applies nothing.
    void open(Messenger* messenger, std::optional<double> initial = std::nullopt) {
        DesktopPlayerSession::Callbacks callbacks;
        callbacks.applyVolume = [this](double percent) {
            applied.push_back(percent);
            engineVolume = percent;
        };
        // Answers with the last applied value, or with 100 while nothing was applied. That is
        // where the 100 of a fresh session's volume() comes from.
        callbacks.readVolume = [this] { return engineVolume; };
        callbacks.initialVolume = initial;
        session = std::make_unique<DesktopPlayerSession>(messenger, std::move(callbacks));
    }
};

class DesktopPlayerSessionTest : public ::testing::Test {
protected:
    // The remembered volume outlives a session and even a whole test. Without this reset a 150
    // left by one test would be applied to the first player of the next.
    void SetUp() override { DesktopPlayerSession::forgetRun(); }
    void TearDown() override { DesktopPlayerSession::forgetRun(); }
    // A fixture member, so it outlives the sessions opened on it, which are locals of the test
    // bodies.
    test::ScriptedMessenger messenger;
};

// The suite's name.
using DesktopPlayerSession = DesktopPlayerSessionTest;

// Traces two facts through three players: the volume in force and the one to go back to. Muting at
// 150 applies 0 but keeps 150, so the memory carries more than the last applied number.
TEST_F(DesktopPlayerSession, AMuteIsRememberedAsMutedWithTheVolumeBeforeItForTheNextPlayer) {
    Player first;
    first.open(&messenger);
    EXPECT_TRUE(first.applied.empty()) << "nothing remembered yet: the engine's own volume stays";
    EXPECT_EQ(first.session->volume(), 100);
    first.session->setVolume(150);
    first.session->toggleMute();
    EXPECT_EQ(first.engineVolume, 0);
    EXPECT_TRUE(first.session->muted());
    first.session->dispose();

    // The next player starts muted, and its unmute gives back 150, not the 100 of nothing known.
    Player second;
    second.open(&messenger);
    // Exactly one value, 0: the second player is never briefly audible at 150 before the mute
    // reaches it.
    EXPECT_EQ(second.applied, std::vector<double>{0});
    EXPECT_TRUE(second.session->muted());
    second.session->toggleMute();
    EXPECT_EQ(second.engineVolume, 150);
    second.session->dispose();

    // Unmuted, the run's volume is audible again: a player taking over the live preview gets it.
    Player third;
    // The 100 passed here only counts in a run with no volume yet; the remembered 150 is applied
    // in its place.
    third.open(&messenger, 100.0);
    EXPECT_EQ(third.applied, std::vector<double>{150});
    EXPECT_FALSE(third.session->muted());
}

// Setting 0 by hand leaves no volume to go back to. The earlier 80 is not used as one, so the
// unmute falls back on 100.
TEST_F(DesktopPlayerSession, AVolumeSetToZeroIsNoMute) {
    Player first;
    first.open(&messenger);
    first.session->setVolume(80);
    first.session->setVolume(0);
    first.session->dispose();
    Player second;
    second.open(&messenger);
    EXPECT_EQ(second.applied, std::vector<double>{0});
    second.session->toggleMute();
    EXPECT_EQ(second.engineVolume, 100) << "no mute before: unmuting gives 100";
}

TEST_F(DesktopPlayerSession, VolumeStepsClampAndTheLivePreviewsHandOverStartsAtOneHundred) {
    Player handedOver;
    handedOver.engineVolume = 0;  // the preview's engine ran muted
    // Nothing is remembered, so the initial 100 is applied over the engine's 0. Opened without it,
    // the session would have kept the 0.
    handedOver.open(&messenger, 100.0);
    EXPECT_EQ(handedOver.applied, std::vector<double>{100});
    struct Step {
        double set;
        double stored;
    };
    // The range is 0 to 200 and both ends clamp: 250 becomes 200, -5 becomes 0. 37.5 passes
    // unrounded. The engine gets the clamped value, not the one asked for.
    for (const Step step : {Step{250, 200}, Step{-5, 0}, Step{37.5, 37.5}}) {
        handedOver.session->setVolume(step.set);
        EXPECT_EQ(handedOver.session->volume(), step.stored);
        EXPECT_EQ(handedOver.engineVolume, step.stored);
    }
    handedOver.session->setVolume(195);
    // 195 + 10 = 205 is stored as 200. The next step starts from the stored value, so -10 gives
    // 190; from an unclamped 205 it would give 195.
    handedOver.session->changeVolumeBy(10);
    EXPECT_EQ(handedOver.session->volume(), 200);
    handedOver.session->changeVolumeBy(-10);
    EXPECT_EQ(handedOver.session->volume(), 190);
    handedOver.session->dispose();

    Player next;
    next.open(&messenger, 100.0);
    EXPECT_EQ(next.applied, std::vector<double>{190}) << "the run's volume wins over the hand-over's 100";
}

TEST_F(DesktopPlayerSession, ShortcutsToggleTwiceNotifiesTwiceAndNothingAfterDispose) {
    Player player;
    player.open(&messenger);
    int changes = 0;
    // The class needs its namespace here, because the bare name now means the test suite.
    QObject::connect(player.session.get(), &oxlen::DesktopPlayerSession::changed, [&] { ++changes; });
    player.session->toggleShortcuts();
    EXPECT_TRUE(player.session->shortcutsVisible());
    player.session->toggleShortcuts();
    EXPECT_FALSE(player.session->shortcutsVisible());
    EXPECT_EQ(changes, 2);
    // After this both a toggle and a volume change stay silent, so the count remains at the two
    // from before.
    player.session->dispose();
    player.session->toggleShortcuts();
    player.session->setVolume(10);
    EXPECT_EQ(changes, 2);
}

TEST_F(DesktopPlayerSession, OnlyTheNewestSessionAnswersFElevenWhereverTheFocusIs) {
    QWindow window;
    // sendEvent delivers before it returns, so the key has been handled when this lambda ends. The
    // window belongs to neither session, yet the press still leads to a toggle.
    auto pressF11 = [&](bool repeat = false) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(&window, &press);
        return press.isAccepted();
    };
    // Counts the toggles since the test began, not since the last press: a later 1 means that
    // nothing was added. The short spin gives a call that is still on its way time to arrive.
    auto toggles = [&] {
        test::spin(std::chrono::milliseconds(30));
        return std::count_if(messenger.calls.begin(), messenger.calls.end(),
                             [](const MethodCall& call) { return call.method == QLatin1String("toggleFullScreen"); });
    };
    Player older;
    older.open(&messenger);
    Player newer;
    newer.open(&messenger);
    // Opening a session is enough to take the role from the one before it; the older one is still
    // open here.
    EXPECT_TRUE(newer.session->isNewest());
    EXPECT_FALSE(older.session->isNewest());
    pressF11();
    EXPECT_EQ(toggles(), 1) << "one toggle, by the newer session";
    pressF11(true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    EXPECT_EQ(toggles(), 1) << "repeats and releases do nothing";

    // The key press an item gets after the window's is not a second toggle.
    QObject item;
    QKeyEvent atItem(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QCoreApplication::sendEvent(&item, &atItem);
    EXPECT_EQ(toggles(), 1);

    // Disposing of the newest session leaves the role empty. The older one stays open but gets
    // neither the key nor the title back.
    newer.session->dispose();
    pressF11();
    EXPECT_EQ(toggles(), 1) << "the older session does not take over";
    EXPECT_FALSE(older.session->isNewest());
}

}  // namespace
}  // namespace oxlen
