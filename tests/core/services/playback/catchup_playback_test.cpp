#include "core/services/playback/catchup_playback.h"

#include "core/services/tv/tv_past_program_options.h"
#include "l10n/app_texts.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const AppLocalizations& texts(AppLanguage language) {
    static const AppTexts tr(AppLanguage::tr), en(AppLanguage::en), de(AppLanguage::de);
    return language == AppLanguage::tr   ? tr.localizations()
           : language == AppLanguage::en ? en.localizations()
                                         : de.localizations();
}
const AppLocalizations& english() {
    return texts(AppLanguage::en);
}

// A local time on 5 March 2024 ("20:30", "20:29:30"), or the day before with a leading "-".
QDateTime at(const char* hhmm) {
    QString text = QString::fromLatin1(hhmm);
    QDate day(2024, 3, 5);
    if (text.startsWith(u'-')) {
        day = day.addDays(-1);
        text.remove(0, 1);
    }
    const QTime time = QTime::fromString(text, text.size() > 5 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return QDateTime(day, time);
}

class CatchupPlaybackTest : public ::testing::Test {
protected:
    test::ScopedTimeZone zone{"Europe/Berlin"};
};

TEST_F(CatchupPlaybackTest, CatchupPlaybackWindowArithmetic) {
    // A programme's window at a moment, a rewind, and what follows each once it played to its end.
    struct Case {
        const char* what;
        CatchupWindow window;
        const char* start;
        milliseconds duration;
        std::optional<milliseconds> behind;
        bool ongoing;
        const char* finishedAt;
        // The continuation's start and length; none: back to live.
        const char* nextStart;
        milliseconds nextDuration;
    };
    const Case cases[] = {
        {"20:30 with 20:00-21:00 runs on, 30 min so far",
         CatchupWindow::program(at("21:00"), at("20:30"), at("20:00"), "News"), "20:00", 30min, std::nullopt, true,
         "20:40", "20:30", 10min},
        {"18:00-19:00 is over and lasts 1 h", CatchupWindow::program(at("19:00"), at("20:30"), at("18:00"), "Film"),
         "18:00", 1h, std::nullopt, false, "21:00", nullptr, 0ms},
        {"20:29:30-21:00 is given a minute", CatchupWindow::program(at("21:00"), at("20:30"), at("20:29:30"), "Late"),
         "20:29:30", 1min, std::nullopt, true, "20:35", "20:30:30", 4min + 30s},
        {"a programme that ends now is over", CatchupWindow::program(at("20:30"), at("20:30"), at("20:00"), "Ends"),
         "20:00", 30min, std::nullopt, false, "21:00", nullptr, 0ms},
        {"a start after the end is still a minute",
         CatchupWindow::program(at("20:00"), at("20:30"), at("20:10"), "Odd"), "20:10", 1min, std::nullopt, false,
         "21:00", nullptr, 0ms},
        {"30 min back at 20:00, finished at 20:31", CatchupWindow::rewind(30min, at("20:00")), "19:30", 30min, 30min,
         false, "20:31", "20:00", 31min},
        {"30 min back, finished with 90 s left", CatchupWindow::rewind(30min, at("20:00")), "19:30", 30min, 30min,
         false, "20:01:30", nullptr, 0ms},
        {"exactly 120 s left goes back to live", CatchupWindow::rewind(30min, at("20:00")), "19:30", 30min, 30min,
         false, "20:02", nullptr, 0ms},
        {"121 s left continues", CatchupWindow::rewind(30min, at("20:00")), "19:30", 30min, 30min, false, "20:02:01",
         "20:00", 2min + 1s},
        {"a programme that ended yesterday plays once",
         CatchupWindow::program(at("-22:00"), at("20:30"), at("-21:00"), "Old"), "-21:00", 1h, std::nullopt, false,
         "20:31", nullptr, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.window.start, at(c.start));
        EXPECT_EQ(c.window.duration, c.duration);
        EXPECT_EQ(c.window.behind, c.behind);
        EXPECT_EQ(c.window.ongoing, c.ongoing);
        const std::optional<CatchupWindow> next = catchupContinuation(c.window, at(c.finishedAt));
        ASSERT_EQ(next.has_value(), c.nextStart != nullptr);
        if (!next) continue;
        EXPECT_EQ(next->start, at(c.nextStart));
        EXPECT_EQ(next->duration, c.nextDuration);
        // A chain keeps the first window's rewind and title, and runs on to the live edge.
        EXPECT_EQ(next->behind, c.window.behind);
        EXPECT_EQ(next->title, c.window.title);
        EXPECT_TRUE(next->ongoing);
    }
    EXPECT_FALSE(catchupContinuation(std::nullopt, at("20:31")));

    // The end of a window: only one that really played leads on.
    const CatchupWindow window = CatchupWindow::rewind(30min, at("20:00"));
    EXPECT_EQ(catchupOnCompleted(window, false, true), CatchupEnd::returnLive);
    EXPECT_EQ(catchupOnCompleted(window, true, true), CatchupEnd::afterPip);
    EXPECT_EQ(catchupOnCompleted(window, false, false), CatchupEnd::ignore);
    EXPECT_EQ(catchupOnCompleted(std::nullopt, false, true), CatchupEnd::ignore);
}

TEST_F(CatchupPlaybackTest, CatchupPlaybackStepsFollowTheArchiveAndNameThemselves) {
    const struct {
        qint64 days;
        QStringList labels;
    } cases[] = {
        {1, {"5 min back", "15 min back", "30 min back", "1 h back", "2 h back"}},
        {30, {"5 min back", "15 min back", "30 min back", "1 h back", "2 h back"}},
        {0, {}},
        {-2, {}},
        // Stored days have no bound.
        {std::numeric_limits<qint64>::max(), {"5 min back", "15 min back", "30 min back", "1 h back", "2 h back"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        QStringList labels;
        for (const milliseconds step : catchupRewindOptionsForDays(c.days)) labels << catchupStepLabel(english(), step);
        EXPECT_EQ(labels, c.labels);
    }
    EXPECT_EQ(catchupRewindOptions(45min), (QList<milliseconds>{5min, 15min, 30min}));
    EXPECT_EQ(catchupRewindOptions(4min), QList<milliseconds>{});

    // Behind labels: minutes, whole hours, or the archive for a programme.
    const struct {
        std::optional<milliseconds> behind;
        AppLanguage language;
        const char* label;
    } labels[] = {
        {30min, AppLanguage::en, "30 min behind"},       {2h, AppLanguage::en, "2 h behind"},
        {90min, AppLanguage::en, "90 min behind"},       {59min + 59s, AppLanguage::en, "59 min behind"},
        {std::nullopt, AppLanguage::en, "From archive"}, {30min, AppLanguage::tr, "30 dk geride"},
        {1h, AppLanguage::de, "1 Std. zeitversetzt"},    {std::nullopt, AppLanguage::de, "Aus dem Archiv"},
    };
    for (const auto& c : labels) {
        SCOPED_TRACE(c.label);
        CatchupWindow window = CatchupWindow::rewind(1h, at("20:00"));
        window.behind = c.behind;
        EXPECT_EQ(catchupBehindLabel(texts(c.language), window), QString::fromUtf8(c.label));
    }
}

TEST_F(CatchupPlaybackTest, CatchupPlaybackSubtitleLineTimelineAndSeeking) {
    const MediaItemPtr sports = test::channel("c1", {.group = "Sports"});
    const MediaItemPtr other = test::channel("c2", {.group = QStringLiteral("Diğer")});
    MediaItemData filmData = test::itemData("m1", MediaKind::movie, {.group = " Drama "});
    filmData.year = QStringLiteral("2019");
    const MediaItemPtr film = makeItem(filmData);
    const CatchupWindow back15 = CatchupWindow::rewind(15min, at("20:00"));
    const CatchupWindow programme = CatchupWindow::program(at("21:00"), at("20:30"), at("20:00"), "News");

    EXPECT_EQ(playerSubtitleFor(english(), *sports, std::nullopt), "LIVE · Sports");
    EXPECT_EQ(playerSubtitleFor(english(), *sports, back15), "15 min behind · Sports");
    EXPECT_EQ(playerSubtitleFor(english(), *sports, programme), "From archive · Sports");
    EXPECT_EQ(playerSubtitleFor(english(), *other, std::nullopt), "LIVE");
    EXPECT_EQ(playerSubtitleFor(texts(AppLanguage::tr), *sports, std::nullopt), "CANLI · Sports");
    EXPECT_EQ(playerSubtitleFor(english(), *film, std::nullopt), "2019 · Drama");

    // The engine tells no length for an archive stream: the window's length is the timeline.
    const CatchupWindow window = CatchupWindow::program(at("21:00"), at("20:45"), at("20:00"), "News");
    EXPECT_EQ(playerTimelineDuration(0us, window), 45min);
    EXPECT_EQ(playerTimelineDuration(0us, std::nullopt), 0us);
    EXPECT_EQ(playerTimelineDuration(10min, window), 10min);

    EXPECT_FALSE(catchupSeekable(*sports, std::nullopt));
    EXPECT_TRUE(catchupSeekable(*sports, window));
    EXPECT_TRUE(catchupSeekable(*film, std::nullopt));
}

XtreamEpgListing listing(const char* title, const char* start, const char* end) {
    return {QString::fromLatin1(title), at(start), at(end), {}};
}

TEST_F(CatchupPlaybackTest, CatchupPlaybackPastProgrammeRowsStartWithTheRunningOne) {
    // Newest first, as the archive guide answers.
    const QList<XtreamEpgListing> listings = {
        listing("Night", "21:00", "22:00"), listing("Evening", "20:00", "21:00"), listing("Early", "19:00", "20:00"),
        listing("Late", "-23:00", "-23:59:59"), listing("Older", "-22:00", "-23:00")};
    std::vector<CatchupWindow> picked;
    const QList<TvTrackOption> rows =
        tvPastProgramOptions(english(), listings, at("21:10"), [&](const CatchupWindow& w) { picked.push_back(w); });
    QStringList labels, subtitles;
    for (const TvTrackOption& row : rows) {
        labels << row.label;
        subtitles << row.subtitle;
        EXPECT_FALSE(row.selected);
    }
    EXPECT_EQ(labels, (QStringList{"Watch from start: Night", "Evening", "Early", "Late", "Older"}));
    EXPECT_EQ(subtitles,
              (QStringList{"Today 21:00", "Today 20:00", "Today 19:00", "Yesterday 23:00", "Yesterday 22:00"}));

    // Choosing a row plays its window: the running one up to now, an ended one whole.
    rows[0].onSelect();
    rows[1].onSelect();
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0], CatchupWindow::program(at("22:00"), at("21:10"), at("21:00"), QStringLiteral("Night")));
    EXPECT_TRUE(picked[0].ongoing);
    EXPECT_EQ(picked[0].duration, 10min);
    EXPECT_FALSE(picked[1].ongoing);
    EXPECT_EQ(picked[1].duration, 1h);

    // Nothing runs now: ended programmes only. Older days carry their date.
    const QList<TvTrackOption> ended =
        tvPastProgramOptions(english(), {listing("Early", "19:00", "20:00")}, at("21:10"), {});
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0].label, "Early");
    EXPECT_EQ(tvPastProgramWhen(english(), at("19:00").addDays(-3), at("21:10")), "Sat, Mar 2 19:00");
    EXPECT_EQ(tvPastProgramWhen(texts(AppLanguage::de), at("19:00").addDays(-1), at("21:10")), "Gestern 19:00");
    EXPECT_EQ(tvPastProgramWhen(texts(AppLanguage::tr), at("19:00"), at("21:10")), QString::fromUtf8("Bugün 19:00"));
}

}  // namespace
}  // namespace oxlen
