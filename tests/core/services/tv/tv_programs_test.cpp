/*
 * Tests the time arithmetic of the programme guide: progress through a programme, clock text, the
 * start of the half-hour window and the wait for the next full minute. The current time is passed
 * in, so fixed instants can be used. Tests that depend on local time set the zone first.
 */
#include "core/services/tv/tv_programs.h"
#include "support/qstring_printer.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// Elapsed time and length are taken in whole seconds, and the result stays between 0 and 1. After
// 1999 ms one second counts, giving 1/3600. A programme of 999 ms has length 0 and must give 0,
// not a division by zero.
TEST(LivePrograms, ProgressInWholeSeconds) {
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    const TvProgram hour{"A", start, start.addSecs(3600), {}};
    const TvProgram blink{"B", start, start.addMSecs(999), {}};
    struct Case {
        const char* name;
        TvProgram program;
        QDateTime now;
        double expected;
    } cases[] = {
        {"before start", hour, start.addSecs(-60), 0},
        {"at start", hour, start, 0},
        {"half", hour, start.addSecs(1800), 0.5},
        {"fraction of a second dropped", hour, start.addMSecs(1999), 1.0 / 3600},
        {"at end", hour, start.addSecs(3600), 1},
        {"after end", hour, start.addSecs(7200), 1},
        {"shorter than a second", blink, start.addMSecs(500), 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(tvProgramProgress(c.program, c.now), c.expected) << c.name;
}

TEST(LivePrograms, ClockAndHalfHourWindow) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const QDateTime t(QDate(2026, 3, 10), QTime(9, 5, 42));
    EXPECT_EQ(formatTvClock(t), QStringLiteral("09:05"));
    EXPECT_EQ(tvGuideWindowStart(t), QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    EXPECT_EQ(tvGuideWindowStart(QDateTime(QDate(2026, 3, 10), QTime(23, 30))),
              QDateTime(QDate(2026, 3, 10), QTime(23, 30)));
    // The start is rounded down to minute 0 or 30, so the last second of the day gives 23:30 and
    // not midnight.
    EXPECT_EQ(tvGuideWindowStart(QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59))),
              QDateTime(QDate(2026, 3, 10), QTime(23, 30)));
}

// The minute tick waits for the next whole minute; on the nights the clocks change the local
// calendar's next minute lies an hour off (or does not exist), the epoch's does not.
TEST(MinuteTick, DelayToTheNextWholeMinute) {
    test::ScopedTimeZone zone("Europe/Berlin");
    // 02:59:30 occurs twice on 25 October, so that row starts from the unambiguous 01:00 and adds
    // the rest in milliseconds.
    const auto local = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
    };
    struct Case {
        const char* name;
        std::int64_t nowMs;
        int expected;
    } cases[] = {
        {"23:59:30 to midnight", local(2026, 5, 1, 23, 59, 30), 30'000},
        {"last minute of an hour", local(2026, 5, 1, 10, 59, 0) + 1, 59'999},
        {"exactly on the minute waits a whole one", local(2026, 5, 1, 10, 0, 0), 60'000},
        {"clocks go back, 02:59:30 summer time", local(2026, 10, 25, 1, 0, 0) + 3'600'000 + 59 * 60'000 + 30'000,
         30'000},
        {"clocks go forward, 01:59:30", local(2026, 3, 29, 1, 59, 30), 30'000},
        {"before the epoch", -1, 1},
    };
    // The wait is 60000 minus the milliseconds already past in the minute, so it runs from 1 to
    // 60000. Before the epoch that remainder must still be positive: -1 lies 59999 ms into its
    // minute and gives 1.
    for (const auto& c : cases) EXPECT_EQ(msToNextMinute(c.nowMs), c.expected) << c.name;
    // The tick at 01:59:30 lands at 03:00 local: 02:00 does not exist that night.
    const std::int64_t before = local(2026, 3, 29, 1, 59, 30);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(before + msToNextMinute(before)).time(), QTime(3, 0));
}

}  // namespace
}  // namespace oxlen
