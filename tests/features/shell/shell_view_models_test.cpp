// The app shell's small parts without a display: the crash-report hook's start ahead of the run,
// the orientation policy, the upgrade banner over the real source operations, and the question
// before a download is cancelled.
#include "features/shell/cancel_download_confirmation.h"
#include "features/shell/crash_reporting_start.h"
#include "features/shell/orientation_policy.h"
#include "features/shell/source_upgrade_banner_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_operations.h"
#include "l10n/app_texts.h"

#include "support/controller_environment.h"
#include "support/fake_xtream_server.h"
#include "support/manual_time.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QPromise>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace oxlen {
namespace {

using namespace std::chrono_literals;

// ---- The crash-report hook's start ----

TEST(CrashReportingStart, TheRunComesOnceAfterTheStartEndsOrAfterThreeSecondsAtTheLatest) {
    // `fails` and `throws` differ in when the error comes: the first returns a future that later
    // carries an exception, the second throws before there is a future at all.
    enum class Start { ends, fails, throws, finishedAlready, neverEnds };
    const struct {
        const char* what;
        Start start;
        std::chrono::milliseconds ranAfter;  // of manual time
    } cases[] = {
        {"a start that ends after 1 s", Start::ends, 1000ms},  {"a start that fails after 1 s", Start::fails, 1000ms},
        {"a start that throws", Start::throws, 0ms},           {"a start already ended", Start::finishedAlready, 0ms},
        {"a start that never ends", Start::neverEnds, 3000ms},
    };
    // Each round has its own timers, context and promise, so a limit still pending from one case
    // can't count as a run in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ManualTimers timers;
        QObject context;
        QPromise<void> started;
        // Puts the promise in the running state, so that its future stands for work under way
        // until finish() is called.
        started.start();
        int runs = 0;
        startCrashReportingThenRun([&] { ++runs; },
                                   [&]() -> QFuture<void> {
                                       if (c.start == Start::throws) throw std::runtime_error("no hook");
                                       if (c.start == Start::finishedAlready) started.finish();
                                       return started.future();
                                   },
                                   timers, &context);
        // The promise ends at 1000 ms of manual time. waitUntil then lets pending events run in
        // real time while the manual clock stands still, so the elapsed time checked below stays
        // exactly 1000.
        if (c.start == Start::ends || c.start == Start::fails) {
            timers.advance(1000ms);
            if (c.start == Start::fails) started.setException(std::make_exception_ptr(std::runtime_error("refused")));
            started.finish();
            ASSERT_TRUE(test::waitUntil([&] { return runs > 0; }));
        } else if (c.start == Start::neverEnds) {
            // One millisecond short of the limit nothing may have run, even after pending events
            // had their turn. The next millisecond makes 3000 and must bring the run at once, as
            // nothing is waited for after it.
            timers.advance(2999ms);
            test::spin(20ms);
            EXPECT_EQ(runs, 0);
            timers.advance(1ms);
        }
        EXPECT_EQ(runs, 1);
        // A new ManualClock supplies the starting time, so the difference is the manual time this
        // case has used: 2999 + 1 = 3000 for the start that never ends, 0 for the one that throws.
        EXPECT_EQ(timers.clock().nowMs() - test::ManualClock().nowMs(), c.ranAfter.count());
        // Neither the limit nor a late end runs it again.
        timers.advance(5000ms);
        // Still unfinished in the cases that throw or never end. Finishing it now gives the latter
        // its late end, which must not add a second run.
        if (!started.future().isFinished()) started.finish();
        test::spin(20ms);
        EXPECT_EQ(runs, 1);
    }
}

// ---- The orientation policy ----

class RecordingOrientations final : public OrientationPlatform {
public:
    // The request is recorded before the outcome is decided, so a refused one counts as asked too.
    // The refusal travels in the future and is not thrown at the caller.
    QFuture<void> setPreferredOrientations(const std::vector<ScreenOrientation>& orientations) override {
        asked.push_back(orientations);
        if (fail) return failedFuture<void>(std::make_exception_ptr(std::runtime_error("platform refused")));
        return doneFuture();
    }
    std::vector<std::vector<ScreenOrientation>> asked;
    bool fail = false;
};

// The steps form one sequence over a single policy, so their order matters: whether a size crosses
// the line depends on the sizes before it. The shorter side decides, and below 600 is compact:
// 1280 x 599 is, 600 x 600 is not.
TEST(OrientationPolicy, OnlyCrossingTheCompactLineAsksAndNotWhileAPlayerIsOpen) {
    const std::vector<ScreenOrientation> portrait{ScreenOrientation::portraitUp};
    // Left empty on purpose: the empty list is what the policy passes on the wide side, where no
    // orientation is singled out.
    const std::vector<ScreenOrientation> every;
    AppState state([] {});
    RecordingOrientations platform;
    OrientationPolicy policy(state, platform);
    const struct {
        QSizeF size;
        int players;
        // No value means that no call is made, whereas an empty list is a call that names no
        // orientation.
        std::optional<std::vector<ScreenOrientation>> asked;  // none: nothing asked
    } steps[] = {
        {{0, 0}, 0, std::nullopt},                                  // not laid out yet
        {{1280, 800}, 0, every},                                    // the first size
        {{1000, 640}, 0, std::nullopt},                             // the same side of 600
        {{1280, 599}, 0, portrait},                                 // the shorter side below 600
        {{400, 1200}, 0, std::nullopt},                             // still compact, turned
        {{600, 600}, 0, every},                                     // 600 is not compact
        {{500, 900}, 1, std::nullopt},                              // a player is open: remembered, not asked
        {{900, 900}, 1, std::nullopt},  {{500, 500}, 0, portrait},  // the player closed
    };
    int step = 0;
    // The last three steps show what is remembered. With a player open, 500 x 900 and then 900 x
    // 900 cross the line unasked. After the player closes, 500 x 500 asks for portrait because the
    // wide 900 x 900 was kept as the last side; had the policy stayed at the compact 500 x 900,
    // there would be no crossing.
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        // Set ahead of the size, because the policy has to know of an open player when the size
        // arrives. `before` is read after it, so a step counts only what setWindowSize asks for.
        state.setOpenPlayerCount(s.players);
        const std::size_t before = platform.asked.size();
        policy.setWindowSize(s.size);
        if (s.asked) {
            ASSERT_EQ(platform.asked.size(), before + 1);
            EXPECT_EQ(platform.asked.back(), *s.asked);
        } else {
            EXPECT_EQ(platform.asked.size(), before);
        }
    }

    // A platform that refuses changes nothing for the next crossing.
    platform.fail = true;
    // The table ended compact, so this crosses to wide and the next size, with a shorter side of
    // 500, crosses back. Both requests are refused, yet the second is still made and the
    // remembered side still moves.
    policy.setWindowSize({1280, 800});
    policy.setWindowSize({700, 500});
    EXPECT_EQ(platform.asked.back(), portrait);
    EXPECT_EQ(policy.lastCompact(), true);
}

// ---- The upgrade banner ----

QByteArray liveStreams(int count) {
    // Stream ids run from 1 to `count`, the same numbers that exportedPlaylist puts in its stream
    // paths, so list and playlist describe the same channels.
    QByteArray out = "[";
    for (int id = 1; id <= count; ++id) {
        // Only the opening bracket is there before the first entry, so a size above 1 means that
        // an entry precedes and needs a comma. A count of 0 gives "[]".
        if (out.size() > 1) out += ',';
        out += R"({"num":)" + QByteArray::number(id) + R"(,"name":"Channel )" + QByteArray::number(id) +
               R"(","stream_type":"live","stream_id":)" + QByteArray::number(id) + R"(,"category_id":"1"})";
    }
    return out + "]";
}

class SourceUpgradeBanner : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // The banner goes first, as it was built on the controller's state and sources. Both are gone
    // before the environment they ran in, a base class, is taken down.
    ~SourceUpgradeBanner() override {
        banner.reset();
        controller.reset();
    }

    // The panel's own playlist of channels 1..n.
    QByteArray exportedPlaylist(int channels) const {
        // The stream addresses carry the same user and password as the playlist's own address in
        // the test below. Three channels give the header and three pairs of lines.
        QByteArray out = "#EXTM3U\n";
        for (int n = 1; n <= channels; ++n)
            out += "#EXTINF:-1 group-title=\"News\",Channel " + QByteArray::number(n) + "\n" +
                   panel.server("/live/user/pass/" + QString::number(n) + ".ts").toUtf8() + "\n";
        return out;
    }

    test::FakeXtreamServer panel;
    AppTexts texts;
    // Initialisers run in the order of declaration: the banner's reads the controller and the
    // texts, so it has to stay below both.
    std::unique_ptr<AppController> controller = std::make_unique<AppController>(nullptr, crashReporting, environment());
    std::unique_ptr<SourceUpgradeBannerViewModel> banner =
        std::make_unique<SourceUpgradeBannerViewModel>(controller->state(), controller->sources(), texts);
};

TEST_F(SourceUpgradeBanner, ShowsThePlaylistsSwitchToItsAccountUntilClosed) {
    using Status = SourceUpgradeBannerViewModel::Status;
    test::await(controller->initialize());
    EXPECT_FALSE(banner->shown());
    EXPECT_FALSE(banner->closable());

    // Added while the panel lists nothing: the playlist stays a playlist.
    panel.setFixture("", QStringLiteral("account.json"));
    panel.http().route("/get.php", 200, exportedPlaylist(3));
    // Watching starts before the source is added, so a status change during the add would be
    // counted as well. The count of 1 further down shows that the upgrade was the first change of
    // all.
    QSignalSpy status(banner.get(), &SourceUpgradeBannerViewModel::statusChanged);
    test::await(controller->sources().addM3uUrl(QStringLiteral("Panel"),
                                                panel.server("/get.php?username=user&password=pass&type=m3u_plus")),
                30s);
    ASSERT_TRUE(controller->sources().session().profile());
    ASSERT_EQ(controller->sources().session().profile()->type, PlaylistType::m3u);
    EXPECT_FALSE(banner->shown());

    // Once the panel lists the channels, the refresh's probe turns the source into the account.
    panel.setBody("get_live_streams", liveStreams(3));
    test::await(controller->sources().refresh(), 30s);
    // Waited for instead of read at once: the end of the refresh is not taken as the end of the
    // switch.
    ASSERT_TRUE(test::waitUntil([&] { return banner->status() == Status::Upgraded; }, 30s));
    EXPECT_EQ(controller->sources().session().profile()->type, PlaylistType::xtream);
    EXPECT_TRUE(banner->shown());
    EXPECT_TRUE(banner->closable());
    EXPECT_EQ(banner->text(), QStringLiteral("Source switched to an Xtream connection."));
    EXPECT_EQ(banner->closeLabel(), QStringLiteral("Close"));
    EXPECT_EQ(status.count(), 1);

    // The language changes while the banner is up. Its text follows, but its status does not
    // change: the count reaches 2 only through the dismissal below.
    ASSERT_TRUE(texts.setLanguage(QStringLiteral("tr")));
    EXPECT_EQ(banner->text(), QStringLiteral("Kaynak Xtream bağlantısına geçirildi."));

    banner->dismiss();
    EXPECT_EQ(banner->status(), Status::None);
    EXPECT_FALSE(banner->shown());
    EXPECT_TRUE(banner->text().isEmpty());
    EXPECT_EQ(status.count(), 2);
}

// Tests the text function on its own, with two statuses that the banner test never gets to show:
// `checking` and `keptM3u`.
TEST(SourceUpgradeMessage, EachStatusHasItsText) {
    const AppLocalizations& en = appLocalizationsFor(AppLanguage::en);
    EXPECT_EQ(sourceUpgradeMessage(en, SourceUpgradeStatus::checking),
              QStringLiteral("Playlist opened. Trying an Xtream connection in the background for faster categories "
                             "and details…"));
    EXPECT_EQ(sourceUpgradeMessage(en, SourceUpgradeStatus::upgraded),
              QStringLiteral("Source switched to an Xtream connection."));
    EXPECT_EQ(sourceUpgradeMessage(en, SourceUpgradeStatus::keptM3u), QStringLiteral("The playlist continues as M3U."));
}

// ---- The question before a download is cancelled ----

TEST(CancelDownloadConfirmation, OnlyTheCancelButtonAnswersYes) {
    CancelDownloadConfirmation dialog;
    QSignalSpy open(&dialog, &CancelDownloadConfirmation::openChanged);
    const struct {
        const char* what;
        void (CancelDownloadConfirmation::*answer)();
        bool confirmed;
    } cases[] = {
        {"keep downloading", &CancelDownloadConfirmation::keepDownloading, false},
        {"cancel download", &CancelDownloadConfirmation::cancelDownload, true},
        {"closed otherwise", &CancelDownloadConfirmation::dismissed, false},
    };
    // One dialog serves all three rounds, so each round also shows that the answer before it left
    // the dialog ready for another question.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFuture<bool> asked = confirmCancelDownload(dialog);
        EXPECT_TRUE(dialog.open());
        EXPECT_FALSE(asked.isFinished());
        (dialog.*c.answer)();
        // No event loop runs between the answer and these checks, so the dialog must close and
        // finish the future within the call itself.
        EXPECT_FALSE(dialog.open());
        ASSERT_TRUE(asked.isFinished());
        EXPECT_EQ(asked.result(), c.confirmed);
    }
    // Three rounds, each opening and closing once: 3 x 2 = 6.
    EXPECT_EQ(open.count(), 6);

    // A second question while one is open answers the first no; a dialog that goes answers no.
    QFuture<bool> first = dialog.ask();
    // Only one question can be pending. The first future is finished with no before the second
    // waits, so the yes below reaches the second alone.
    QFuture<bool> second = dialog.ask();
    ASSERT_TRUE(first.isFinished());
    EXPECT_FALSE(first.result());
    dialog.cancelDownload();
    EXPECT_TRUE(second.result());
    // Declared outside the block so that it outlives the dialog: without an answer from the
    // destructor, whoever waits on it would never hear.
    QFuture<bool> unanswered;
    {
        CancelDownloadConfirmation gone;
        unanswered = gone.ask();
    }
    ASSERT_TRUE(unanswered.isFinished());
    EXPECT_FALSE(unanswered.result());
}

}  // namespace
}  // namespace oxlen
