/*
 * Tests that a setting changes in memory at once, is then saved, and goes back if the save fails,
 * unless a later change has replaced it. The fixture puts the controller on an in-memory store
 * whose writes can be refused by key, and records each callback, so tests can compare the
 * controller's value, the stored value and what the listeners were told. Several tests start two
 * or three saves before waiting for any, because the order in which saves finish is what they are
 * about. The last test uses SQLite on disk to show that values outlive the store.
 */
#include "core/services/app/settings_controller.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/sqlite_preferences_store.h"
#include "support/futures.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace oxlen;

namespace {

// A store whose preferences live in memory (writes can be refused per key), and one on SQLite.
class SettingsControllerTest : public ::testing::Test {
protected:
    // The order of these members matters: the store is built from the folder, preferences and
    // keyring above it, and the controller from the store and context. They are destroyed in
    // reverse, so the controller goes first.
    QTemporaryDir dir;
    test::MemoryPreferencesStore prefs;
    test::MemorySecureStore keyring;
    LocalStore store{prefs.opener(), keyring,
                     StoreFolders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))}};
    QObject context;
    // This counter and the lists below are written by the callbacks, so they are declared before
    // the controller and outlive it.
    int notifications = 0;
    std::vector<int> intervals;
    std::vector<bool> wifi;
    std::vector<bool> crash;
    oxlen::SettingsController settings{
        store,
        {[this] { ++notifications; }, [this](int h) { intervals.push_back(h); },
         [this](bool on) { wifi.push_back(on); }, [this](bool on) { crash.push_back(on); }},
        &context};

    // Waits for the save; true when it failed.
    static bool failed(QFuture<void> f) { return test::error(f) != nullptr; }
    // Reads the preferences directly and not through the controller, so a value that was only
    // changed in memory doesn't pass for a saved one. Empty if the key was never written.
    std::optional<PreferenceValue> stored(const char* key) { return prefs.value(QString::fromLatin1(key)); }
};

TEST_F(SettingsControllerTest, NormalisesAndCallsItsCallbacksAfterASave) {
    // 3 is not an accepted interval and becomes 0. The corrected value, not the given one, has to
    // reach the getter, the store and the callback.
    EXPECT_FALSE(failed(settings.setAutoRefreshInterval(3)));
    EXPECT_EQ(settings.autoRefreshInterval(), 0);
    EXPECT_EQ(stored("auto_refresh_interval"), PreferenceValue(qint64(0)));
    EXPECT_EQ(intervals, std::vector<int>{0});
    EXPECT_FALSE(failed(settings.setAutoRefreshInterval(12)));
    EXPECT_EQ(intervals, (std::vector<int>{0, 12}));

    // An unknown word is saved as "ask", while a known one such as "never" is kept.
    EXPECT_FALSE(failed(settings.setResumePreference(QStringLiteral("sometimes"))));
    EXPECT_EQ(stored("resume_preference"), PreferenceValue(QStringLiteral("ask")));
    EXPECT_FALSE(failed(settings.setResumePreference(QStringLiteral("never"))));
    EXPECT_EQ(settings.resumePreference(), "never");

    // Sizes are held between 20 and 72, so 100 becomes 72 and 5 becomes 20, and fractions such as
    // 33.5 survive. NaN and infinity go to 40 instead of a limit; NaN in particular fails every
    // ordering comparison, so a range check alone may let it through.
    const struct {
        double given;
        double kept;
    } sizes[] = {{100, 72},
                 {5, 20},
                 {33.5, 33.5},
                 {std::numeric_limits<double>::quiet_NaN(), 40},
                 {std::numeric_limits<double>::infinity(), 40}};
    for (const auto& s : sizes) {
        EXPECT_FALSE(failed(settings.setSubtitleFontSize(s.given)));
        EXPECT_EQ(settings.subtitleFontSize(), s.kept);
        EXPECT_EQ(stored("subtitle_font_size"), PreferenceValue(s.kept));
    }
}

TEST_F(SettingsControllerTest, ARefusedSaveRollsBackTellsTheListenersAndFails) {
    prefs.refuseWrites.insert(QStringLiteral("wifi_only_download"));
    const int before = notifications;
    // The future is kept and not waited for yet, so the next checks see the state before the
    // refusal is handled.
    auto saving = settings.setWifiOnlyDownload(true);
    EXPECT_TRUE(settings.wifiOnlyDownload());  // applied at once
    EXPECT_EQ(notifications, before + 1);
    EXPECT_TRUE(failed(saving));
    EXPECT_FALSE(settings.wifiOnlyDownload());
    // One notification for the new value and a second for the rollback; without the second,
    // listeners would go on showing the refused value.
    EXPECT_EQ(notifications, before + 2);
    EXPECT_TRUE(wifi.empty()) << "the download queue is not told of a change that did not stick";

    prefs.refuseWrites.insert(QStringLiteral("crash_reporting_enabled"));
    // Unlike the Wi-Fi callback, the crash reporting one is called after a failed save too, with
    // the restored value.
    EXPECT_TRUE(failed(settings.setCrashReportingEnabled(false)));
    EXPECT_TRUE(settings.crashReportingEnabled());
    EXPECT_EQ(crash, std::vector<bool>{true}) << "told the value in effect after the rollback";
}

TEST_F(SettingsControllerTest, ALaterChangeOfTheSameSettingKeepsItsValue) {
    // The first save fails, the second succeeds: the second value stays, for every counted setter.
    int calls = 0;
    // The counter goes up only when the key matches, because && stops early, so writes of other
    // keys don't use up the single refusal.
    prefs.refuseWrite = [&](const QString& key) { return key == u"subtitle_font_size" && calls++ == 0; };
    auto first = settings.setSubtitleFontSize(30);
    // Started before the first save is waited for. When that one fails, its rollback must not
    // overwrite the 50 set here.
    auto second = settings.setSubtitleFontSize(50);
    EXPECT_TRUE(failed(first));
    EXPECT_FALSE(failed(second));
    EXPECT_EQ(settings.subtitleFontSize(), 50);

    calls = 0;
    prefs.refuseWrite = [&](const QString& key) { return key == u"auto_next_episode" && calls++ == 0; };
    // On, off, on again: the third value equals the first, so a rollback that asked only whether
    // the current value is still its own would mistake the third change for the failed one and
    // undo it.
    auto on = settings.setAutoNextEpisode(true);
    auto off = settings.setAutoNextEpisode(false);
    auto onAgain = settings.setAutoNextEpisode(true);
    EXPECT_TRUE(failed(on));
    EXPECT_FALSE(failed(off));
    EXPECT_FALSE(failed(onAgain));
    EXPECT_TRUE(settings.autoNextEpisode());
}

TEST_F(SettingsControllerTest, ThemeFallsBackToWhatIsReallyStored) {
    // The rest of the test takes dark as its starting point, so it stops here if the default
    // differs.
    ASSERT_EQ(settings.themeMode(), ThemeMode::dark);
    // A failing first save returns to the theme in effect before it.
    prefs.refuseWrites.insert(QStringLiteral("theme_mode"));
    EXPECT_TRUE(failed(settings.setTheme(ThemeMode::light)));
    EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
    // A failing save after a successful one returns to the earlier save's theme.
    prefs.refuseWrites.clear();
    EXPECT_FALSE(failed(settings.setTheme(ThemeMode::system)));
    prefs.refuseWrites.insert(QStringLiteral("theme_mode"));
    EXPECT_TRUE(failed(settings.setTheme(ThemeMode::light)));
    // Back to system, the last theme that was saved, and not to the dark default.
    EXPECT_EQ(settings.themeMode(), ThemeMode::system);
    // Two quick picks, the first refused and the second stored: the second stays.
    int calls = 0;
    // The set refuses every write of its keys, so it has to be emptied or the second pick would
    // fail as well.
    prefs.refuseWrites.clear();
    prefs.refuseWrite = [&](const QString& key) { return key == u"theme_mode" && calls++ == 0; };
    auto light = settings.setTheme(ThemeMode::light);
    auto dark = settings.setTheme(ThemeMode::dark);
    EXPECT_TRUE(failed(light));
    EXPECT_FALSE(failed(dark));
    // The last theme saved before these picks was system, so dark can only come from the second
    // pick.
    EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
    EXPECT_EQ(stored("theme_mode"), PreferenceValue(QStringLiteral("dark")));
}

TEST_F(SettingsControllerTest, LanguageSavesInOrder) {
    // Both saves are under way before either is waited for. If the first could finish last, "de"
    // would be left in the store while the controller says "tr".
    auto de = settings.setLanguage(QStringLiteral("de"));
    auto tr = settings.setLanguage(QStringLiteral("tr"));
    EXPECT_FALSE(failed(de));
    EXPECT_FALSE(failed(tr));
    EXPECT_EQ(stored("language"), PreferenceValue(QStringLiteral("tr")));
    EXPECT_EQ(settings.languageCode(), "tr");
}

TEST_F(SettingsControllerTest, AppliesLoadedValuesWithoutSavingOrNotifying) {
    LoadedSettings loaded;
    // Unknown names fall back to dark and "auto". The second round below loads known names, to
    // show that the fallback isn't simply the answer to everything.
    loaded.theme = QStringLiteral("nonsense");
    loaded.videoOutput = QStringLiteral("fancy");
    loaded.maxConcurrentDownloads = 4;
    loaded.language = QStringLiteral("de");
    settings.applyLoaded(loaded);
    EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
    EXPECT_EQ(settings.videoOutput(), "auto");
    EXPECT_EQ(settings.maxConcurrentDownloads(), 4);
    EXPECT_EQ(settings.languageCode(), "de");
    loaded.theme = QStringLiteral("light");
    loaded.videoOutput = QStringLiteral("compatible");
    settings.applyLoaded(loaded);
    EXPECT_EQ(settings.themeMode(), ThemeMode::light);
    EXPECT_EQ(settings.videoOutput(), "compatible");
    // Covers both applyLoaded calls. These values come from the store, so writing them back or
    // announcing them as changes would be wrong.
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(stored("theme_mode").has_value());
}

TEST(SettingsControllerOnDisk, ValuesSurviveARestart) {
    QTemporaryDir dir;
    test::MemorySecureStore keyring;
    // Both stores are given the same folders, which is how the second one finds what the first
    // wrote.
    const StoreFolders folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))};
    QObject context;
    {
        LocalStore store(LocalStore::sqlitePreferencesIn(folders.support), keyring, folders);
        // No callbacks are given here, and the setters still have to complete without them.
        oxlen::SettingsController settings(store, {}, &context);
        auto saved = settings.setSubtitleFontSize(55);
        // The save must be over before the block ends and destroys the controller and store.
        // Whether it succeeded shows when the values are read back.
        ASSERT_TRUE(test::waitFor(saved));
        auto theme = settings.setTheme(ThemeMode::light);
        ASSERT_TRUE(test::waitFor(theme));
    }
    // Opened only after the first store is gone, so the values can't come from anything it still
    // held in memory.
    LocalStore again(LocalStore::sqlitePreferencesIn(folders.support), keyring, folders);
    EXPECT_EQ(again.loadSubtitleFontSize(), 55);
    EXPECT_EQ(again.loadTheme(), "light");
}

}  // namespace
