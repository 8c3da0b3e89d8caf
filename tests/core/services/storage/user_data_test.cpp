/*
 * Checks which preference keys make the store report stored user data. Each key is written on its
 * own, the answer is read, and the key is removed again, so no case sees a key left by another. A
 * second test makes the preferences fail to open and expects an exception rather than the answer
 * false.
 */
#include "store_fixture.h"

using namespace oxlen;

namespace {

using UserDataTest = test::StoreFixture;

TEST_F(UserDataTest, AnyUserKeyOrSourcePrefixCountsButTheCounterAndCleanUpDoNot) {
    const std::pair<const char*, bool> cases[] = {
        {"active_profile", true},
        {"profiles_v1", true},
        {"watchlist", true},
        {"recent", true},
        {"resume_positions", true},
        {"watched_ids", true},
        {"downloads", true},
        {"pending_downloads", true},
        {"theme_mode", true},
        {"language", true},
        {"resume_preference", true},
        {"auto_next_episode", true},
        {"wifi_only_download", true},
        {"playback_rate", true},
        {"subtitle_font_size", true},
        {"background_audio", true},
        {"crash_reporting_enabled", true},
        {"video_output", true},
        {"max_concurrent_downloads", true},
        {"auto_refresh_interval", true},
        {"src_1_categories", true},
        {"watchlist_1", true},
        {"usage_counter_v1", false},
        {"legacy_migrations_version", false},
        {"m3u_enrichment_v1_1", false},
        {"watch_slot_owner", false},
    };
    EXPECT_FALSE(store.hasStoredUserData());
    for (const auto& [key, counts] : cases) {
        SCOPED_TRACE(key);
        // The value is true even for keys that hold lists or numbers elsewhere, so the answer has
        // to come from the key and not from a well-typed value.
        ASSERT_TRUE(prefs.setValue(QString::fromUtf8(key), true));
        EXPECT_EQ(store.hasStoredUserData(), counts);
        ASSERT_TRUE(prefs.remove(QString::fromUtf8(key)));
    }
}

TEST_F(UserDataTest, UnopenablePreferencesThrow) {
    prefs.failOpen = true;
    EXPECT_ANY_THROW(store.hasStoredUserData());
}

}  // namespace
