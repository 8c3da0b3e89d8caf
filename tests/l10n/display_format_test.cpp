/*
 * Runs the formatting functions over tables of inputs and expected texts, one loop per table,
 * mostly in Turkish, English and German. Some functions take an AppLocalizations because they need
 * translated words, others only a locale code because they need just number or letter rules, and a
 * few take no language at all. The current time is passed in as a value or read from a manual
 * clock, so no result depends on when the tests run. The three localization references are the
 * only shared state, and the tests only read them.
 */
#include "l10n/display_format.h"

#include "support/manual_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace oxlen;

namespace {

// Several tables below have members with these same names: c.tr is an expected text, while a bare
// tr is this object.
const AppLocalizations& tr = appLocalizationsFor(AppLanguage::tr);
const AppLocalizations& en = appLocalizationsFor(AppLanguage::en);
const AppLocalizations& de = appLocalizationsFor(AppLanguage::de);

// The match is on the whole stored text, including case and spaces, so a name typed by a user that
// merely resembles a default is kept as it is.
TEST(DisplayName, TranslatesOnlyTheBuiltInDefaultsExactly) {
    const struct {
        const char* stored;
        const char* tr;
        const char* en;
        const char* de;
    } cases[] = {
        {"İsimsiz", "İsimsiz", "Unnamed", "Unbenannt"},
        {"İsimsiz kanal", "İsimsiz kanal", "Unnamed channel", "Unbenannter Sender"},
        {"Yayın Listem", "Yayın Listem", "My Playlist", "Meine Playlist"},
        {"Yerel Playlist", "Yerel Playlist", "Local Playlist", "Lokale Playlist"},
        {"isimsiz", "isimsiz", "isimsiz", "isimsiz"},
        {"İsimsiz ", "İsimsiz ", "İsimsiz ", "İsimsiz "},
        {"Diğer", "Diğer", "Diğer", "Diğer"},  // a group default, not a name default
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        // The defaults are stored in Turkish, so for Turkish every row comes back unchanged.
        EXPECT_EQ(displayName(tr, stored), QString::fromUtf8(c.tr));
        EXPECT_EQ(displayName(en, stored), QString::fromUtf8(c.en));
        EXPECT_EQ(displayName(de, stored), QString::fromUtf8(c.de));
        // The quick test of the search texts agrees with the table.
        EXPECT_EQ(isBuiltInDefaultName(stored), displayName(en, stored) != stored) << c.stored;
    }
}

// Groups and names have separate lists of defaults. The two playlist names are in both, "Diğer"
// counts only as a group and "İsimsiz" only as a name.
TEST(DisplayGroup, TranslatesTheBuiltInGroups) {
    const struct {
        const char* stored;
        const char* tr;
        const char* en;
        const char* de;
    } cases[] = {
        {"Diğer", "Diğer", "Other", "Sonstiges"},
        {"Yayın Listem", "Yayın Listem", "My Playlist", "Meine Playlist"},
        {"Yerel Playlist", "Yerel Playlist", "Local Playlist", "Lokale Playlist"},
        {"İsimsiz", "İsimsiz", "İsimsiz", "İsimsiz"},
        {"diğer", "diğer", "diğer", "diğer"},
    };
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        EXPECT_EQ(displayGroup(tr, stored), QString::fromUtf8(c.tr));
        EXPECT_EQ(displayGroup(en, stored), QString::fromUtf8(c.en));
        EXPECT_EQ(displayGroup(de, stored), QString::fromUtf8(c.de));
        EXPECT_EQ(isBuiltInDefaultGroup(stored), displayGroup(en, stored) != stored) << c.stored;
    }
    EXPECT_EQ(displayGroupUpper(tr, "Diğer", u"tr"), "DİĞER");
    // Translation comes before upper-casing, so the result is the upper case of "Other" and not of
    // the stored word.
    EXPECT_EQ(displayGroupUpper(en, "Diğer", u"en"), "OTHER");
    // The region in "tr-TR" does not hide the Turkish rule: the i in "Playlist" becomes a dotted
    // capital.
    EXPECT_EQ(displayGroupUpper(tr, "Yerel Playlist", u"tr-TR"), "YEREL PLAYLİST");
    EXPECT_EQ(displayGroupUpper(tr, "Spor", u"tr"), "Spor");  // not built in: unchanged
}

// Turkish has two letter pairs, i with İ and ı with I, so "iı" becomes "İI". The result can be
// longer than the input, as ß turns into SS, and the case of the locale code does not matter.
TEST(UpperForLocale, DottedCapitalIInTurkishAndAzerbaijani) {
    const struct {
        const char16_t* locale;
        const char* text;
        const char* upper;
    } cases[] = {
        {u"tr", "istanbul", "İSTANBUL"},
        {u"az-AZ", "istanbul", "İSTANBUL"},
        {u"en", "istanbul", "ISTANBUL"},
        {u"de", "istanbul", "ISTANBUL"},
        {u"tr", "ılık", "ILIK"},
        {u"de", "straße", "STRASSE"},
        {u"TR", "iı", "İI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(upperForLocale(QString::fromUtf8(c.text), c.locale), QString::fromUtf8(c.upper));
}

// Spaces around the label are ignored for the match and dropped on success. The digits are copied
// as written, so "sezon 03" keeps its zero and becomes "Season 03".
TEST(DisplaySeason, SezonAndDigitsInAnyCase) {
    const struct {
        const char* label;
        const char* en;
        const char* de;
    } cases[] = {
        {"Sezon 1", "Season 1", "Staffel 1"},
        {"sezon 03", "Season 03", "Staffel 03"},
        {"  SEZON 12 ", "Season 12", "Staffel 12"},
        {"Sezon  1", "Sezon  1", "Sezon  1"},  // exactly one space
        {"Sezon", "Sezon", "Sezon"},
        {"Sezon 1a", "Sezon 1a", "Sezon 1a"},
        {"Sezon ١", "Sezon ١", "Sezon ١"},           // ASCII digits only
        {" Season 2 ", " Season 2 ", " Season 2 "},  // no match: given back untrimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displaySeason(en, QString::fromUtf8(c.label)), QString::fromUtf8(c.en)) << c.label;
        EXPECT_EQ(displaySeason(de, QString::fromUtf8(c.label)), QString::fromUtf8(c.de)) << c.label;
    }
    // Turkish is rewritten too, which evens out the case of the word.
    EXPECT_EQ(displaySeason(tr, "sezon 4"), "Sezon 4");
}

// A text of UTF-16 code units, for texts with lone surrogates.
QString units(std::initializer_list<char16_t> codeUnits) {
    // The explicit length takes the units exactly as given, including halves of surrogate pairs,
    // which valid UTF-8 cannot express. QString copies them, so the list may end with the call.
    return QString(reinterpret_cast<const QChar*>(codeUnits.begin()), qsizetype(codeUnits.size()));
}

// The first part is not padded and the later ones have two digits: 43389 is 12 * 3600 + 3 * 60 +
// 9, written "12:03:09". Hours do not roll over into days, so 360000 seconds give 100 hours.
TEST(DisplayFormat, DurationShortIsTheSameClockTextInEveryLanguage) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},       {59, "0:59"},        {60, "1:00"},          {245, "4:05"}, {3599, "59:59"},
        {3600, "1:00:00"}, {43389, "12:03:09"}, {360000, "100:00:00"}, {-5, "0:00"},  // not a duration: read as none
    };
    for (const auto& c : cases) EXPECT_EQ(formatDurationShort(c.seconds), c.text) << c.seconds;
}

// Each part is added after multiplying what came before by 60, so "1:75" is 60 + 75 = 135. A sign
// belongs to the first part alone, which makes "-1:30" equal to -60 + 30 = -30. Unreadable or
// overflowing text gives 0, the same as an empty one.
TEST(DisplayFormat, ParseDurationSecondsFromClockTextsOrOneNumber) {
    const struct {
        const char* text;
        qint64 seconds;
    } cases[] = {
        {"", 0},
        {" \t ", 0},
        {" 45 ", 45},
        {"01:30", 90},
        {"1:02:03", 3723},
        {" 1 : 30 ", 90},  // each part trimmed
        {"1:75", 135},     // parts are not range-checked
        {"-1:30", -30},
        {"+2:00", 120},
        {"1:2:3:4", 0},  // four parts: the whole text is no integer
        {"1:xx", 0},
        {":30", 0},
        {"1.5", 0},
        {"-5", 0},
        {"99999", 99999},
        {"100000", 100},  // milliseconds from 100000 on
        {"120000", 120},
        {"120999", 120},                // rounded down
        {"9223372036854775807:00", 0},  // the seconds would not fit
        {"99999999999999999999", 0},
    };
    // A lone number changes its unit at 100000: 99999 is still seconds, while 100000 is divided by
    // 1000 and gives 100. Callers see a jump there.
    for (const auto& c : cases) EXPECT_EQ(parseDurationSeconds(QString::fromUtf8(c.text)), c.seconds) << c.text;
}

TEST(DisplayFormat, RelativeTimeInWholeUnitsRoundedTowardZero) {
    // A pinned instant keeps the rows exact to the millisecond.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1710504000000, Qt::UTC);
    // All in milliseconds, so that rows can sit directly on either side of a unit's limit.
    constexpr qint64 s = 1000, min = 60 * s, h = 60 * min;
    const struct {
        // 59 * s + 999 is 59999 ms, one short of a minute and therefore "just now"; 48 * h - 1 is
        // still one whole day. Days are the largest unit, so 400 of them are not turned into
        // months or years.
        qint64 agoMs;
        const char* en;
        const char* tr;
        const char* de;
    } cases[] = {
        {0, "just now", "az önce", "gerade eben"},
        {59 * s + 999, "just now", "az önce", "gerade eben"},
        {min, "1 min ago", "1 dk önce", "vor 1 Min."},
        {2 * min, "2 min ago", "2 dk önce", "vor 2 Min."},
        {59 * min + 59 * s, "59 min ago", "59 dk önce", "vor 59 Min."},
        {h, "1 hr ago", "1 sa önce", "vor 1 Std."},
        {23 * h + 59 * min, "23 hr ago", "23 sa önce", "vor 23 Std."},
        {24 * h, "1 day ago", "1 gün önce", "vor 1 Tag"},
        {48 * h - 1, "1 day ago", "1 gün önce", "vor 1 Tag"},
        {400 * 24 * h, "400 days ago", "400 gün önce", "vor 400 Tagen"},
        {-h, "just now", "az önce", "gerade eben"},  // a moment ahead
    };
    for (const auto& c : cases) {
        // Subtracting the age puts a positive value in the past; the row with -h lands an hour
        // ahead of now and reads as "just now".
        const QDateTime moment = now.addMSecs(-c.agoMs);
        EXPECT_EQ(formatRelative(en, moment, now), QString::fromUtf8(c.en)) << c.agoMs;
        EXPECT_EQ(formatRelative(tr, moment, now), QString::fromUtf8(c.tr)) << c.agoMs;
        EXPECT_EQ(formatRelative(de, moment, now), QString::fromUtf8(c.de)) << c.agoMs;
    }
    // The moment's time zone does not matter, only the instant.
    EXPECT_EQ(formatRelative(en, now.addSecs(-2 * 3600).toOffsetFromUtc(5 * 3600), now), "2 hr ago");
    // The clock form reads the clock's now.
    test::ManualClock clock(now.toMSecsSinceEpoch());
    clock.advance(std::chrono::minutes(90));
    // The clock stands 90 minutes after the moment, and only the one whole hour is reported.
    EXPECT_EQ(formatRelative(de, now, clock), "vor 1 Std.");
    // An invalid date has no distance to now and gets the text for a moment just passed.
    EXPECT_EQ(formatRelative(en, QDateTime(), now), "just now");
}

// The unit is chosen from the byte count before rounding. 1048575 bytes are under a megabyte, so
// they stay in KB and round up to "1,024.0 KB". GB is the last unit: the largest qint64 divided by
// 2^30 rounds to 8,589,934,592.
TEST(DisplayFormat, BytesInBinaryUnitsWithOneDecimalOfTheLanguage) {
    const struct {
        qint64 bytes;
        const char* en;
        // Turkish and German share one column because both write a decimal comma and group with
        // points.
        const char* trDe;
    } cases[] = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1023 B"},  // no grouping below a kilobyte
        {1024, "1.0 KB", "1,0 KB"},
        {1280, "1.3 KB", "1,3 KB"},  // 1.25: half away from zero
        {1536, "1.5 KB", "1,5 KB"},
        {1048575, "1,024.0 KB", "1.024,0 KB"},
        {1048576, "1.0 MB", "1,0 MB"},
        {1572864, "1.5 MB", "1,5 MB"},
        {1073741823, "1,024.0 MB", "1.024,0 MB"},
        {1073741824, "1.0 GB", "1,0 GB"},
        {1099511627776, "1,024.0 GB", "1.024,0 GB"},
        {std::numeric_limits<qint64>::max(), "8,589,934,592.0 GB", "8.589.934.592,0 GB"},
        {-1, "-1 B", "-1 B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatBytes(c.bytes, u"en"), c.en) << c.bytes;
        EXPECT_EQ(formatBytes(c.bytes, u"tr"), c.trDe) << c.bytes;
        EXPECT_EQ(formatBytes(c.bytes, u"de"), c.trDe) << c.bytes;
    }
}

// Below a megabyte the value is rounded to the nearest kilobyte: 511 / 1024 is about 0.499 and
// gives 0, 1000 / 1024 is about 0.977 and gives 1. From 1048576 on, one decimal appears as in
// formatBytes.
TEST(DisplayFormat, StorageInWholeKilobytesBelowOneMegabyte) {
    const struct {
        qint64 bytes;
        const char* en;
        const char* trDe;
    } cases[] = {
        {0, "0 KB", "0 KB"},           {511, "0 KB", "0 KB"},
        {1000, "1 KB", "1 KB"},        {1048575, "1,024 KB", "1.024 KB"},
        {1048576, "1.0 MB", "1,0 MB"}, {3 * 1073741824LL, "3.0 GB", "3,0 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatStorage(c.bytes, u"en"), c.en) << c.bytes;
        EXPECT_EQ(formatStorage(c.bytes, u"tr"), c.trDe) << c.bytes;
        EXPECT_EQ(formatStorage(c.bytes, u"de"), c.trDe) << c.bytes;
    }
}

// The fraction is multiplied by 100 and rounded, so 0.994 gives 99 and 0.996 gives 100. Turkish
// puts the percent sign before the number but after a minus, and German separates it with a
// no-break space, so an ordinary space would fail here. NaN reads as 0.
TEST(DisplayFormat, PercentInThePatternOfTheLanguage) {
    const struct {
        double fraction;
        const char* en;
        const char* tr;
        const char* de;
    } cases[] = {
        {0.5, "50%", "%50", "50\u00A0%"},      {0, "0%", "%0", "0\u00A0%"},
        {1, "100%", "%100", "100\u00A0%"},     {0.994, "99%", "%99", "99\u00A0%"},
        {0.996, "100%", "%100", "100\u00A0%"}, {12.34, "1,234%", "%1.234", "1.234\u00A0%"},
        {-0.25, "-25%", "-%25", "-25\u00A0%"}, {std::nan(""), "0%", "%0", "0\u00A0%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatPercent(u"en", c.fraction), QString::fromUtf8(c.en)) << c.fraction;
        EXPECT_EQ(formatPercent(u"tr", c.fraction), QString::fromUtf8(c.tr)) << c.fraction;
        EXPECT_EQ(formatPercent(u"de", c.fraction), QString::fromUtf8(c.de)) << c.fraction;
    }
    // A code with a region uses the pattern of its language.
    EXPECT_EQ(formatPercent(u"de-AT", 0.5), QString::fromUtf8("50\u00A0%"));
}

// Rounds to two decimals and then drops a second decimal that is zero: 1.999 becomes 2.00 and is
// written "2.0". Thousands are not grouped, unlike in sizes and percentages.
TEST(DisplayFormat, PlaybackRateWithOneOrTwoDecimals) {
    const struct {
        double rate;
        const char* en;
        const char* trDe;
    } cases[] = {
        {1, "1.0", "1,0"}, {1.25, "1.25", "1,25"}, {0.5, "0.5", "0,5"},   {0.75, "0.75", "0,75"},
        {2, "2.0", "2,0"}, {1.5, "1.5", "1,5"},    {1.999, "2.0", "2,0"}, {1000, "1000.0", "1000,0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatPlaybackRate(u"en", c.rate), c.en) << c.rate;
        EXPECT_EQ(formatPlaybackRate(u"tr", c.rate), c.trDe) << c.rate;
        EXPECT_EQ(formatPlaybackRate(u"de", c.rate), c.trDe) << c.rate;
    }
}

TEST(DisplayFormat, UpperBrandIgnoresTheLanguage) {
    EXPECT_EQ(upperBrand("istanbul"), "ISTANBUL");
    // Both letters change by the general Unicode rules: ı gives a plain I, and ß gives SS.
    EXPECT_EQ(upperBrand(QString::fromUtf8("ılık straße")), "ILIK STRASSE");
    EXPECT_EQ(upperForLocale("istanbul", u"tr"), QString::fromUtf8("İSTANBUL"));  // unlike the language's form
}

// Tags have to go before the year is looked for: in "Film (2021) [4K]" the year stands at the end
// only once the tag is gone. A tag runs from its opening bracket to the next closing one, so
// "[a[b]" is a single tag, and an unclosed bracket stays. If nothing is left, the trimmed original
// is returned.
TEST(DisplayFormat, CleanTitleDropsTagsYearDoubledSpaceAndTrailingSeparators) {
    const struct {
        // A QString and not a char pointer, because some rows hold lone surrogates that have no
        // valid UTF-8 form.
        QString title;
        QString clean;
    } cases[] = {
        {"The Movie [4K] (2021)", "The Movie"},
        {"[TR] Film - ", "Film"},
        {"(2020)", "(2020)"},  // nothing left: the title itself
        {"Two  spaces\t\tinside", "Two spaces inside"},
        {"One\tspace", "One\tspace"},  // a single white-space character stays as it is
        {"A [x] B [y]", "A B"},
        {"Film [a]  (2020)", "Film"},
        {"Film (2021) [4K]", "Film"},
        {"Film (2021) Extended", "Film (2021) Extended"},  // the year only at the end
        {"Film (1899)", "Film (1899)"},                    // 19xx and 20xx only
        {"Film (2021)\u00A0 ", "Film"},
        {"Film – Part 2 | :", "Film – Part 2"},
        {"Title [unclosed", "Title [unclosed"},
        {"[a[b] Film", "Film"},
        {"  [HD]  ", "[HD]"},
        {"", ""},
        {QString::fromUtf8("Film\u2028\u2028x"), "Film x"},  // line separators are white space
        {QString::fromUtf8("Film\u0085\u0085x"), QString::fromUtf8("Film\u0085\u0085x")},  // NEL is not
        {units({u'F', u' ', 0xD800, u' ', u'[', u'4', u'K', u']'}), units({u'F', u' ', 0xD800})},
        {units({0xDC00, u' ', u'F', u' ', u' ', u'(', u'2', u'0', u'2', u'0', u')'}), units({0xDC00, u' ', u'F'})},
        {units({u'F', u'[', 0xDBFF, u']', u' ', u'-'}), "F"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopCleanTitle(c.title), c.clean) << c.title.toStdString();
}

// Leading white space is skipped, and a title without any other character gives "?". An emoji
// takes two UTF-16 units and must come back whole, while a lone surrogate is returned as it is.
TEST(DisplayFormat, InitialIsTheFirstCodePointUpperCased) {
    const struct {
        QString title;
        QString initial;
    } cases[] = {
        {"", "?"},
        {" \t ", "?"},
        {QString::fromUtf8("ışık"), "I"},
        {QString::fromUtf8("istanbul"), "I"},  // not locale-aware
        {"  movie", "M"},
        {QString::fromUtf8("éclair"), QString::fromUtf8("É")},
        {QString::fromUtf8("😀 Kids"), QString::fromUtf8("😀")},
        {units({0xD800, u'x'}), units({0xD800})},
        {"7 Days", "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopInitial(c.title), c.initial) << c.title.toStdString();
}

// The colours depend on nothing but the text, so these rows also pin them across versions: a
// change to the hash would recolour every title. An empty text has a tone of its own too.
TEST(DisplayFormat, ToneHashesCodePointsIntoTwoOpaqueColours) {
    const struct {
        QString text;
        // Written as 0xAARRGGBB, so the leading FF in every value means fully opaque.
        QRgb light;
        QRgb dark;
    } cases[] = {
        {"A", 0xFF3F4125, 0xFF1C2414},
        {"Movie", 0xFF342541, 0xFF231424},
        {"", 0xFF412525, 0xFF241A14},
        {QString::fromUtf8("ışık"), 0xFF413C25, 0xFF212414},
        {QString::fromUtf8("😀"), 0xFF412529, 0xFF241814},  // one code point, not two units
        {units({0xD83D}), 0xFF362541, 0xFF241424},         // a lone surrogate counts as itself
        {units({0xDE00, 0xD83D}), 0xFF252A41, 0xFF171424},
    };
    for (const auto& c : cases) {
        // One call returns both colours, so the light and dark tones of a text come from the same
        // hash.
        const DesktopTone tone = desktopToneFor(c.text);
        EXPECT_EQ(tone.light.rgba(), c.light) << c.text.toStdString();
        EXPECT_EQ(tone.dark.rgba(), c.dark) << c.text.toStdString();
    }
    // A long text keeps the hash within 31 bits.
    EXPECT_EQ(desktopToneFor(QString(5000, u'z')).light.alpha(), 255);
}

}  // namespace
