/*
 * Checks that settings load as usable values whatever is stored, and that saves keep their type or
 * throw. Raw values are put straight into the fixture's preferences to get past the save methods,
 * then read through the store's load methods. Out-of-range numbers are clamped, while values of a
 * wrong type or outside a fixed choice give the default. The download lists and the usage counter
 * are stored as JSON text and are filtered in a similar way when read.
 */
#include "store_fixture.h"

#include "support/qstring_printer.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

using namespace oxlen;

namespace {

class Settings : public test::StoreFixture {};

TEST_F(Settings, AnEmptyStoreGivesEveryDefault) {
    EXPECT_EQ(store.loadTheme(), "dark");
    // This default depends on the machine, so it is compared with the function that finds it and
    // not with a fixed code.
    EXPECT_EQ(store.loadLanguage(), LocalStore::systemLanguageCode());
    EXPECT_EQ(store.loadResumePreference(), "ask");
    EXPECT_FALSE(store.loadAutoNextEpisode());
    EXPECT_FALSE(store.loadWifiOnlyDownload());
    EXPECT_EQ(store.loadAutoRefreshInterval(), 0);
    EXPECT_EQ(store.loadSubtitleFontSize(), 40.0);
    EXPECT_TRUE(store.loadCrashReportingEnabled());
    EXPECT_EQ(store.loadMaxConcurrentDownloads(), 2);
    EXPECT_EQ(store.loadPlaybackRate(), 1.0);
    EXPECT_FALSE(store.loadBackgroundAudio());
    EXPECT_EQ(store.loadVideoOutput(), "auto");
    EXPECT_EQ(store.loadDownloads().size(), 0);
    // No stored counter gives no value, which is different from the empty object that an unusable
    // one gives further down.
    EXPECT_EQ(store.loadUsageCounter(), std::nullopt);
}

TEST_F(Settings, StoredValuesAreNormalised) {
    const auto with = [&](const char* key, PreferenceValue value) { prefs.values.insert(key, value); };
    // The interval isn't clamped: 3 is no offered choice and falls back to 0, while 12 is kept.
    with("auto_refresh_interval", qint64(3));
    EXPECT_EQ(store.loadAutoRefreshInterval(), 0);
    with("auto_refresh_interval", qint64(12));
    EXPECT_EQ(store.loadAutoRefreshInterval(), 12);
    // The number of downloads is clamped to 1 to 5, so 0 becomes 1 and 9 becomes 5 instead of the
    // default 2.
    with("max_concurrent_downloads", qint64(0));
    EXPECT_EQ(store.loadMaxConcurrentDownloads(), 1);
    with("max_concurrent_downloads", qint64(9));
    EXPECT_EQ(store.loadMaxConcurrentDownloads(), 5);
    // Whole numbers are accepted as a font size too. The range is 20 to 72: 100 becomes 72.0 and
    // 10.5 becomes 20.0.
    with("subtitle_font_size", qint64(100));
    EXPECT_EQ(store.loadSubtitleFontSize(), 72.0);
    with("subtitle_font_size", 10.5);
    EXPECT_EQ(store.loadSubtitleFontSize(), 20.0);
    with("subtitle_font_size", QStringLiteral("30"));
    EXPECT_EQ(store.loadSubtitleFontSize(), 40.0);
    // Values that aren't finite must be sorted out before clamping. Negative infinity would
    // otherwise end up at the lower limit of 20, and comparisons with NaN are false, so clamping
    // can't be relied on to catch it.
    with("subtitle_font_size", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(store.loadSubtitleFontSize(), 40.0);
    with("subtitle_font_size", -std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.loadSubtitleFontSize(), 40.0);
    with("playback_rate", qint64(2));
    EXPECT_EQ(store.loadPlaybackRate(), 2.0);
    // A rate that isn't among the offered ones gives 1.0, even though 1.1 would be a playable
    // speed.
    with("playback_rate", 1.1);
    EXPECT_EQ(store.loadPlaybackRate(), 1.0);
    with("playback_rate", 0.75);
    EXPECT_EQ(store.loadPlaybackRate(), 0.75);
    // A text isn't read as a flag, so "false" leaves the default, which is true here. Only a
    // stored false turns reporting off.
    with("crash_reporting_enabled", QStringLiteral("false"));
    EXPECT_TRUE(store.loadCrashReportingEnabled());
    with("crash_reporting_enabled", false);
    EXPECT_FALSE(store.loadCrashReportingEnabled());
    with("background_audio", qint64(1));
    EXPECT_FALSE(store.loadBackgroundAudio());
    with("background_audio", true);
    EXPECT_TRUE(store.loadBackgroundAudio());
    with("video_output", QStringLiteral("compatible"));
    EXPECT_EQ(store.loadVideoOutput(), "compatible");
    // The comparison is exact, including upper and lower case.
    with("video_output", QStringLiteral("Compatible"));
    EXPECT_EQ(store.loadVideoOutput(), "auto");
    // The theme is passed through even if unknown, unlike the resume preference below, so code
    // that uses it has to cope with other names.
    with("theme_mode", QStringLiteral("sepia"));
    EXPECT_EQ(store.loadTheme(), "sepia");
    with("resume_preference", QStringLiteral("sometimes"));
    EXPECT_EQ(store.loadResumePreference(), "ask");
    with("resume_preference", QStringLiteral("never"));
    EXPECT_EQ(store.loadResumePreference(), "never");
    with("language", QStringLiteral("de"));
    EXPECT_EQ(store.loadLanguage(), "de");
}

// A value of the wrong type never stops the start: it reads as the key's default.
TEST_F(Settings, AValueOfAnotherTypeReadsAsTheDefault) {
    prefs.values.insert("auto_refresh_interval", QStringLiteral("12"));
    prefs.values.insert("theme_mode", true);
    prefs.values.insert("auto_next_episode", qint64(1));
    // The 3.0 is a real and isn't taken for an integer. The reverse is allowed for font size and
    // playback rate, where an integer is read as a real.
    prefs.values.insert("max_concurrent_downloads", 3.0);
    EXPECT_EQ(store.loadAutoRefreshInterval(), 0);
    EXPECT_EQ(store.loadTheme(), "dark");
    EXPECT_FALSE(store.loadAutoNextEpisode());
    EXPECT_EQ(store.loadMaxConcurrentDownloads(), 2);
}

TEST(ResolveLanguage, FirstSupportedBaseCodeElseEnglish) {
    // The region is cut off before the comparison, so "de-AT" matches as "de".
    EXPECT_EQ(LocalStore::resolveLanguage({"de-AT", "en-US"}), "de");
    EXPECT_EQ(LocalStore::resolveLanguage({"pt-BR"}), "en");
    // An underscore separates as well as a hyphen, and case doesn't matter: "fr_FR" isn't
    // supported and is skipped, then "TR_tr" gives "tr".
    EXPECT_EQ(LocalStore::resolveLanguage({"fr_FR", "TR_tr"}), "tr");
    EXPECT_EQ(LocalStore::resolveLanguage({}), "en");
    // The base code is what stands before the separator, not the first two letters. "english"
    // therefore doesn't match "en", and the search goes on to "de".
    EXPECT_EQ(LocalStore::resolveLanguage({"english", "de"}), "de");
}

TEST_F(Settings, SavesStoreTheirTypeAndARefusedSaveThrowsItsMessage) {
    store.saveTheme("light");
    store.saveAutoRefreshInterval(6);
    store.saveSubtitleFontSize(33.5);
    store.saveWifiOnlyDownload(true);
    // Reading through the typed getters checks the stored type as well as the value, since a
    // getter gives nothing for another type.
    EXPECT_EQ(prefs.text("theme_mode"), "light");
    EXPECT_EQ(prefs.integer("auto_refresh_interval"), 6);
    EXPECT_EQ(prefs.real("subtitle_font_size"), 33.5);
    EXPECT_EQ(prefs.flag("wifi_only_download"), true);

    // From here on every write is refused, whatever its key.
    prefs.refuseWrite = [](const QString&) { return true; };
    // Each save is paired with its own message. Keeping them in one table means a new setting
    // needs only one more row.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { store.saveTheme("dark"); }, "Failed to save theme preference"},
        {[&] { store.saveLanguage("tr"); }, "Failed to save language preference"},
        {[&] { store.saveResumePreference("ask"); }, "Failed to save resume preference"},
        {[&] { store.saveAutoNextEpisode(true); }, "Failed to save auto next episode preference"},
        {[&] { store.saveWifiOnlyDownload(false); }, "Failed to save Wi-Fi only download preference"},
        {[&] { store.saveAutoRefreshInterval(24); }, "Failed to save auto refresh interval"},
        {[&] { store.saveSubtitleFontSize(40); }, "Failed to save subtitle font size"},
        {[&] { store.saveCrashReportingEnabled(false); }, "Failed to save crash reporting preference"},
        {[&] { store.saveDownloads({}); }, "Failed to save downloads"},
        {[&] { store.savePendingDownloads({}); }, "Failed to save pending downloads"},
        {[&] { store.saveUsageCounter({}); }, "Failed to save usage counter"},
    };
    // A save that returns normally is a failure here: a refused write must not pass unnoticed.
    for (const auto& [save, message] : cases) {
        try {
            save();
            ADD_FAILURE() << "no failure for " << message;
        } catch (const PreferenceWriteError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // A refused save leaves the earlier value: "light" from above, not the "dark" that was tried.
    EXPECT_EQ(prefs.text("theme_mode"), "light");
}

TEST_F(Settings, DownloadListsKeepOnlyObjectsAndTheUsageCounterOnlyAnObject) {
    // The 5 and the "x" are dropped one by one, so a single bad entry doesn't cost the rest of the
    // list.
    prefs.values.insert("downloads", QStringLiteral(R"([5, {"id": "m1", "bytes": 12}, "x"])"));
    const QList<QJsonObject> downloads = store.loadDownloads();
    ASSERT_EQ(downloads.size(), 1);
    EXPECT_EQ(downloads[0]["id"].toString(), "m1");
    EXPECT_EQ(downloads[0]["bytes"].toInteger(), 12);
    // A single object isn't taken for a list with one entry, and the cut-off text below also reads
    // as an empty list without throwing.
    prefs.values.insert("downloads", QStringLiteral(R"({"id": "m1"})"));
    EXPECT_TRUE(store.loadDownloads().isEmpty());
    prefs.values.insert("pending_downloads", QStringLiteral("[{"));
    EXPECT_TRUE(store.loadPendingDownloads().isEmpty());

    // Something is stored but it is no object, so the result is an empty object instead of no
    // value.
    prefs.values.insert("usage_counter_v1", QStringLiteral("[1]"));
    EXPECT_EQ(store.loadUsageCounter(), QJsonObject());
    prefs.values.insert("usage_counter_v1", qint64(3));
    EXPECT_EQ(store.loadUsageCounter(), QJsonObject());

    // The counter mixes a whole number, a text and a fraction to show that the way through JSON
    // text keeps them equal.
    const QJsonObject counter{{"opens", 3}, {"day", "2026-12-19"}, {"ratio", 0.5}};
    store.saveUsageCounter(counter);
    EXPECT_EQ(store.loadUsageCounter(), counter);
    const QList<QJsonObject> records{QJsonObject{{"id", "a"}, {"nested", QJsonArray{1, "two", true}}}};
    store.savePendingDownloads(records);
    EXPECT_EQ(store.loadPendingDownloads(), records);
}

}  // namespace
