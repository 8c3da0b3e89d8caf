/*
 * Plays the guide's side of the live screen by hand: a frame makes the model ask for the selected
 * channel, the scripted guide keeps the question with its promise, and the test picks the moment
 * and the content of the answer. An answer reaches programs() once the event loop has run, so
 * settle() or frame() comes between answering and checking. The count of questions is the main
 * measure, as held or pending data must not be asked for again. The last two tests turn to the
 * minute tick, which moves the window and must end with the model.
 */
#include "live_tv_fixture.h"

#include "core/services/tv/tv_programs.h"
#include "core/util/change_notifier.h"
#include "support/qstring_printer.h"
#include "support/scoped_time_zone.h"

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using test::LiveTvFixture;
using test::ScriptedGuide;

class LiveGuideRequests : public LiveTvFixture {};

TEST_F(LiveGuideRequests, OncePerChannelAndWindowAndOnlyTheCurrentAnswerCounts) {
    frame();
    frame();
    ASSERT_EQ(guide.asked.size(), 1u) << "one request in flight per channel";
    // A copy, not a reference: the next question grows the vector and may move its elements, while
    // this one is still answered further down.
    const auto first = guide.asked[0];
    EXPECT_EQ(first.id, QStringLiteral("live-1"));
    EXPECT_EQ(first.from, tvGuideWindowStart(clock.now()));
    // The window is two hours long, 2 * 3600 s.
    EXPECT_EQ(first.from.secsTo(first.to), 7200);

    // The guide got data meanwhile: the held data goes, the old answer is for an older generation.
    Q_EMIT guideChanges.changed();
    frame();
    ASSERT_EQ(guide.asked.size(), 2u);
    const QDateTime s = first.from;
    ScriptedGuide::answer(first, TvPrograms{{"Old", s, s.addSecs(600), {}}});
    settle();
    EXPECT_FALSE(model->programs().contains(QStringLiteral("live-1")));

    // Programmes outside the window are dropped, the rest normalised.
    ScriptedGuide::answer(guide.asked[1], TvPrograms{{"Before", s.addSecs(-600), s, {}},
                                                     {"Later", s.addSecs(1800), s.addSecs(3600), {}},
                                                     {"Now", s, s.addSecs(1800), {}},
                                                     {"After", s.addSecs(7200), s.addSecs(7800), {}}});
    // Before ends exactly at the window's start and After begins exactly at its end, s + 7200, so
    // touching an edge is not enough to be kept. Later was given ahead of Now and has to come out
    // behind it, by start time.
    settle();
    ASSERT_TRUE(model->programs().contains(QStringLiteral("live-1")));
    QStringList titles;
    for (const auto& p : model->programs()[QStringLiteral("live-1")]) titles << p.title;
    EXPECT_EQ(titles, (QStringList{"Now", "Later"}));
    frame();
    EXPECT_EQ(guide.asked.size(), 2u) << "held: not asked again";
}

TEST_F(LiveGuideRequests, AFailedOrMissingAnswer) {
    frame();
    ASSERT_EQ(guide.asked.size(), 1u);
    guide.asked[0].answer->setException(std::make_exception_ptr(std::runtime_error("down")));
    // The exception alone does not end the future; finish() does.
    guide.asked[0].answer->finish();
    settle();
    EXPECT_TRUE(model->programs().value(QStringLiteral("live-1")).empty()) << "a failure counts as no programmes";
    // value() gives an empty list for a missing key too, so this line proves that the failure was
    // stored as an entry.
    EXPECT_TRUE(model->programs().contains(QStringLiteral("live-1")));

    // Moves the selection to live-2, which has no programmes yet; live-1 keeps its empty entry and
    // causes no question.
    model->onKey(Qt::Key_Right, true, false, false, false);
    frame();
    ASSERT_EQ(guide.asked.size(), 2u);
    ScriptedGuide::answer(guide.asked[1], std::nullopt);
    settle();
    EXPECT_FALSE(model->programs().contains(QStringLiteral("live-2"))) << "no answer stores nothing";
    EXPECT_FALSE(model->guideRequests().contains(QStringLiteral("live-2")));
}

// Another guide: the held programmes go, the old guide's news no longer reach the screen and the
// new one's do; the same guide again changes nothing.
TEST_F(LiveGuideRequests, AnotherGuideReplacesTheOldOneAndItsNews) {
    frame();
    ASSERT_EQ(guide.asked.size(), 1u);
    ScriptedGuide::answer(guide.asked[0], TvPrograms{});
    settle();
    ASSERT_TRUE(model->programs().contains(QStringLiteral("live-1")));

    // The same pair of pointers as in makeModel().
    model->setGuide({&guide, &guideChanges});
    frame();
    EXPECT_TRUE(model->programs().contains(QStringLiteral("live-1"))) << "the same guide keeps its data";
    EXPECT_EQ(guide.asked.size(), 1u);

    ScriptedGuide other;
    ChangeNotifier otherChanges;
    model->setGuide({&other, &otherChanges});
    // Checked before any frame: the switch itself drops the programmes.
    EXPECT_TRUE(model->programs().isEmpty());
    frame();
    ASSERT_EQ(other.asked.size(), 1u) << "the new guide is asked";
    ScriptedGuide::answer(other.asked[0], TvPrograms{});
    settle();
    ASSERT_TRUE(model->programs().contains(QStringLiteral("live-1")));
    Q_EMIT guideChanges.changed();
    frame();
    EXPECT_TRUE(model->programs().contains(QStringLiteral("live-1"))) << "the old guide's news are not followed";
    EXPECT_EQ(guide.asked.size(), 1u);
    Q_EMIT otherChanges.changed();
    frame();
    EXPECT_EQ(other.asked.size(), 2u) << "the new guide's are";
}

// A screen that went arms no tick and runs none.
TEST_F(LiveGuideRequests, NoTickForAScreenThatWent) {
    frame();
    const int armed = timers.armedCount();
    model.reset();
    EXPECT_LT(timers.armedCount(), armed) << "the tick goes with the screen";
    const int left = timers.armedCount();
    timers.advance(10min);  // under ASan: nothing runs on the screen that went
    EXPECT_LE(timers.armedCount(), left) << "and no new one is armed";
}

// The tick lands on whole minutes of the clock; the guide window moves every half hour.
TEST_F(LiveGuideRequests, MinuteTickMovesTheWindow) {
    test::ScopedTimeZone zone("Europe/Berlin");
    model.reset();
    guide.asked.clear();
    // 1:59:30 plus 30 s is 3:00 on this night, so the tick also has to get over the missing hour.
    // The zone is set first because this local time is read in it.
    clock.set(QDateTime(QDate(2026, 3, 29), QTime(1, 59, 30)).toMSecsSinceEpoch());  // clocks go forward at 2:00
    model = makeModel();
    frame();
    ASSERT_EQ(guide.asked.size(), 1u);
    // One millisecond short of the whole minute, 30 s after the start.
    timers.advance(29'999ms);
    EXPECT_EQ(model->now().time(), QTime(1, 59, 30)) << "the tick alone moves the screen's time";
    timers.advance(1ms);
    frame();
    EXPECT_EQ(model->now().time(), QTime(3, 0));
    ASSERT_EQ(guide.asked.size(), 2u) << "a new half hour asks again";
    EXPECT_EQ(guide.asked[1].from.time(), QTime(3, 0));
    // 3:01 lies in the same half hour as 3:00, so the time moves but no question follows.
    timers.advance(60s);
    frame();
    EXPECT_EQ(model->now().time(), QTime(3, 1));
    EXPECT_EQ(guide.asked.size(), 2u);
}

}  // namespace
}  // namespace oxlen
