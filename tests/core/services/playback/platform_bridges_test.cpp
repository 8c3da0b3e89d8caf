/*
 * Checks the playback helpers around the platform, first in the state where they do nothing: the
 * bridges refuse to start, create no session and report no sink, yet still hand out usable values
 * and accept disposal. The interruption mark and the player preparation have behaviour of their
 * own. The preparation runs against a brightness fake that succeeds, throws or returns a failed
 * future, and its result is read back through the error reporter it installs.
 */
#include "core/services/playback/platform_bridges.h"
#include "core/services/playback/prepare_player.h"

#include "core/util/async.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace oxlen {
namespace {

TEST(PlatformBridges, StayInactiveForAWholeScreen) {
    PipBridge pip;
    EXPECT_EQ(pip.channel(), "oxlen/pip");
    EXPECT_FALSE(pip.enterNow());
    pip.updatePlaying(true);
    ASSERT_NE(pip.inPip(), nullptr);
    EXPECT_FALSE(pip.inPip()->value());
    ASSERT_NE(pip.manualPip(), nullptr);
    EXPECT_FALSE(pip.manualPip()->value());
    pip.dispose();
    // Disposal has to be repeatable, so this second call must change nothing.
    pip.dispose();
    EXPECT_TRUE(pip.isDisposed());
    EXPECT_EQ(pip.manualPip(), nullptr) << "nothing is made after disposal";

    int events = 0;
    PlayerMediaSession session([&](const QString&) { ++events; });
    session.bind();
    EXPECT_FALSE(PlayerMediaSession::kEnabled);
    EXPECT_EQ(session.channel(), "oxlen/media_session");
    EXPECT_FALSE(session.sessionId().has_value());
    EXPECT_EQ(PlayerMediaSession::active(), nullptr);
    EXPECT_EQ(PlayerMediaSession::sessionsMade(), 0) << "never activated";
    session.dispose();
    EXPECT_TRUE(session.isDisposed());
    EXPECT_EQ(events, 0);

    EXPECT_FALSE(SurfaceVideo::setUp(false, false, false));
    EXPECT_FALSE(SurfaceVideo::setUp(true, true, true)) << "never with a live hand-over";
    EXPECT_EQ(SurfaceVideo::playerBackground(false), 0xFF000000u) << "black";
    EXPECT_EQ(SurfaceVideo::sinkCount(), 0);

    const auto orientations = playerOpeningOrientations(true, true);
    // A value that holds an empty list is different from no value, so both are checked.
    ASSERT_TRUE(orientations.has_value());
    EXPECT_TRUE(orientations->empty()) << "no preference on the desktop";
}

TEST(PlatformBridges, AnInterruptionMarkEndsOnlyItsOwnAttemptAndIsClearedEitherWay) {
    InterruptionPause pause;
    EXPECT_FALSE(pause.end(1)) << "nothing marked";
    pause.mark(3);
    EXPECT_FALSE(pause.end(4));
    EXPECT_FALSE(pause.end(3)) << "cleared by the first end";
    pause.mark(5);
    EXPECT_TRUE(pause.end(5));
}

class RecordingBrightness final : public ScreenBrightness {
public:
    explicit RecordingBrightness(int mode) : mode_(mode) {}
    QFuture<void> setAutoReset(bool autoReset) override {
        // The call is recorded before either failure, so the test sees it in every mode.
        calls.push_back(autoReset);
        if (mode_ == 1) throw std::runtime_error("no facility");
        // Mode 1 fails in the call itself and mode 2 through the returned future; the caller has
        // to survive both.
        if (mode_ == 2) return failedFuture<void>(std::make_exception_ptr(std::runtime_error("refused")));
        return QtFuture::makeReadyFuture();
    }
    std::vector<bool> calls;

private:
    int mode_;
};

TEST(PreparePlayer, KeepsTheReporterAndTurnsAutoResetOffIgnoringFailures) {
    for (int mode : {0, 1, 2}) {
        RecordingBrightness brightness(mode);
        QString seen;
        preparePlayer(
            [&seen, mode](const QString& category, const QString&) {
                seen = category + QString::number(mode);
                return QtFuture::makeReadyFuture();
            },
            brightness);
        EXPECT_EQ(brightness.calls, std::vector<bool>{false});
        // The mode is appended to the category, so mode 2 must give playback_open2, which shows
        // that this round's reporter is the one in place.
        playbackErrorReporter()(QStringLiteral("playback_open"), QStringLiteral("detail"));
        EXPECT_EQ(seen, "playback_open" + QString::number(mode));
    }
}

}  // namespace
}  // namespace oxlen
