// The detail pages' durations, title sizes and episode rows' texts, each as one table.
#include "core/services/catalog/desktop_detail_format.h"
#include "core/services/catalog/episode_row_texts.h"

#include "l10n/app_texts.h"
#include "l10n/display_format.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

// The seconds become whole minutes before the hours are split off: 7260 s is 121 min, hence 2 h 1
// min, and 3541 s is 60 min, which already counts as an hour. Zero and negative input give one
// minute, so no row shows "0 min".
TEST(DetailBlocks, DurationTextRoundsMinutesUpInEveryLanguage) {
    struct Case {
        AppLanguage language;
        qint64 seconds;
        const char* text;
    };
    const Case cases[] = {
        {AppLanguage::en, 0, "1 min"},         {AppLanguage::en, 30, "1 min"},
        {AppLanguage::en, 61, "2 min"},        {AppLanguage::en, 3540, "59 min"},
        {AppLanguage::en, 3541, "1 h 0 min"},  // 59 min 1 s rounds up to the hour
        {AppLanguage::en, 3599, "1 h 0 min"},  {AppLanguage::en, 3600, "1 h 0 min"},
        {AppLanguage::en, 5400, "1 h 30 min"}, {AppLanguage::en, 7260, "2 h 1 min"},
        {AppLanguage::en, -5, "1 min"},        {AppLanguage::tr, 5400, "1 sa 30 dk"},
        {AppLanguage::tr, 600, "10 dk"},       {AppLanguage::de, 7260, "2 Std. 1 Min."},
        {AppLanguage::de, 60, "1 Min."},
    };
    for (const Case& c : cases) {
        // The language belongs to the row, so each one builds its own texts.
        AppTexts texts(c.language);
        EXPECT_EQ(desktopDurationText(texts.localizations(), c.seconds), QString::fromUtf8(c.text))
            << c.seconds << " s in " << int(c.language);
    }
}

// The steps lie between 16 and 17 and between 28 and 29 characters, so the table has a title on
// each side of both.
TEST(DetailBlocks, TitleSizeFollowsTheCleanedLength) {
    struct Case {
        const char* title;
        DesktopTitleStyle style;
    };
    const Case cases[] = {
        {"Sixteen chars ok", {44, 8}},               // 16
        {"Seventeen chars!!", {34, 5}},              // 17
        {"Twenty-eight characters ok!!", {34, 5}},   // 28
        {"Twenty-nine characters here!!", {26, 3}},  // 29
        {"Sixteen chars ok [FHD] (2021)", {44, 8}},  // the tags do not count
        {"\xC3\x87"
         "ay ve Simit",
         {44, 8}},  // one UTF-16 unit per letter
    };
    for (const Case& c : cases) {
        // Cleaning must come before measuring. The title with tags is 29 characters long and would
        // get the smallest style, but 16 remain after cleaning and it gets the largest.
        const QString cleaned = desktopCleanTitle(QString::fromUtf8(c.title));
        EXPECT_EQ(desktopTitleStyle(cleaned), c.style) << c.title << " -> " << cleaned.toStdString();
    }
}

TEST(EpisodeRow, TextsOfTheWatchState) {
    struct Case {
        const char* what;
        // The input holds the episode number, the title, the duration as raw text, the watched
        // flag, the stored position in milliseconds and the resume-target flag. The duration text
        // may be a clock form such as "45:00" or bare seconds: "2700" is 45 minutes.
        EpisodeRowInput input;
        // No value means no bar at all, which differs from a bar at zero. A started episode has
        // none either when its duration can't be parsed, as there is nothing to divide by.
        std::optional<double> progress;
        // The time left is rounded up to minutes and is at least one: at 1230 s of 3000 s, 1770 s
        // or 29.5 min remain, shown as 30.
        const char* side;
        // The parts are joined with commas and an empty one is dropped with its comma, as in "1,
        // One".
        const char* label;
    };
    const Case cases[] = {
        {"watched wins over a stored position",
         {3, "Pilot", "45:00", true, 600'000, false},
         1.0,
         "45 min",
         "3, Pilot, Watched, 45 min"},
        {"in progress without a parsable duration: no bar, the raw text",
         {1, "One", " about an hour ", false, 60'000, false},
         std::nullopt,
         "about an hour",
         "1, One, about an hour"},
        {"in progress without any duration: nothing at the side",
         {1, "One", "", false, 60'000, false},
         std::nullopt,
         "",
         "1, One"},
        {"40 s before the end: one minute left",
         {2, "Two", "10:00", false, 560'000, false},
         560.0 / 600.0,
         "1 min left",
         "2, Two, 1 min left"},
        {"beyond its duration: one minute left and a full bar",
         {2, "Two", "10:00", false, 900'000, false},
         1.0,
         "1 min left",
         "2, Two, 1 min left"},
        {"the resume target says where the user left off",
         {5, "Five", "50:00", false, 1'230'000, true},
         1230.0 / 3000.0,
         "30 min left",
         "5, Five, 30 min left, Where you left off"},
        {"not started: no bar, the duration",
         {4, "Four", "2700", false, 0, false},
         std::nullopt,
         "45 min",
         "4, Four, 45 min"},
    };
    // The expected strings are English, so this relies on English being the language of
    // default-constructed texts.
    AppTexts texts;
    for (const Case& c : cases) {
        const EpisodeRowTexts out = episodeRowTexts(texts.localizations(), c.input);
        // This has to be an ASSERT: a mismatch ends the test before the next lines could
        // dereference an empty progress.
        ASSERT_EQ(out.progress.has_value(), c.progress.has_value()) << c.what;
        if (c.progress) {
            EXPECT_DOUBLE_EQ(*out.progress, *c.progress) << c.what;
        }
        EXPECT_EQ(out.sideText, QString::fromUtf8(c.side)) << c.what;
        EXPECT_EQ(out.accessibleLabel, QString::fromUtf8(c.label)) << c.what;
        EXPECT_EQ(out.watched, c.input.watched) << c.what;
    }
}

// In Turkish, 300 s of 1200 s played leaves 15 minutes, followed by the resume note. In German the
// episode is watched, so the label gives the full 20 minutes instead of the time left.
TEST(EpisodeRow, TheLabelsFollowTheLanguage) {
    AppTexts turkish(AppLanguage::tr);
    const EpisodeRowTexts tr = episodeRowTexts(turkish.localizations(), {1, "Bir", "20:00", false, 300'000, true});
    EXPECT_EQ(tr.accessibleLabel, QString::fromUtf8("1, Bir, 15 dk kaldı, Kaldığın yer"));
    AppTexts german(AppLanguage::de);
    const EpisodeRowTexts de = episodeRowTexts(german.localizations(), {1, "Eins", "20:00", true, 0, false});
    EXPECT_EQ(de.accessibleLabel, QString::fromUtf8("1, Eins, Gesehen, 20 Min."));
}

}  // namespace
}  // namespace oxlen
