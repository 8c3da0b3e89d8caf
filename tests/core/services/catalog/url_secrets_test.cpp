#include "core/services/catalog/url_secrets.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

struct MaskCase {
    const char* url;
    const char* plain;  // nullptr: unchanged
    const char* media;  // nullptr: unchanged
};

// Names the case by its URL in test listings (the default prints the raw bytes of the pointers).
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.url;
}

class Masking : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Masking, PlainAndMediaMode) {
    const MaskCase& c = GetParam();
    const QString url = QString::fromUtf8(c.url);
    const QString plain = c.plain ? QString::fromUtf8(c.plain) : url;
    const QString media = c.media ? QString::fromUtf8(c.media) : url;
    EXPECT_EQ(maskSensitiveUrl(url), plain);
    EXPECT_EQ(maskSensitiveMediaUrl(url), media);
    EXPECT_EQ(hasSensitiveUrl(url), c.plain != nullptr);
    EXPECT_EQ(hasSensitiveMediaUrl(url), c.media != nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Masking,
    ::testing::Values(
        // Stream paths: a complete one in both modes, others only in plain mode.
        MaskCase{"http://h.example:8080/live/USER/PASS/17.ts", "http://h.example:8080/live/***/***/17.ts",
                 "http://h.example:8080/live/***/***/17.ts"},
        MaskCase{"http://h.example/live/USER/PASS/17.ts/x", "http://h.example/live/***/***/17.ts/x", nullptr},
        MaskCase{"http://h.example/live/USER/PASS/name.ts", "http://h.example/live/***/***/name.ts", nullptr},
        MaskCase{"http://h.example/live/USER/PASS", nullptr, nullptr},
        MaskCase{"http://h.example/Movie/u/p/9.mkv", "http://h.example/Movie/***/***/9.mkv",
                 "http://h.example/Movie/***/***/9.mkv"},
        // Playlist paths need the playlist type in the last segment or in "type".
        MaskCase{"http://h.example/playlist/USER/PASS/m3u_plus", "http://h.example/playlist/***/***/m3u_plus",
                 "http://h.example/playlist/***/***/m3u_plus"},
        MaskCase{"http://h.example/playlist/USER/PASS/list", nullptr, nullptr},
        MaskCase{"http://h.example/playlist/USER/PASS/list?type=M3U", "http://h.example/playlist/***/***/list?type=M3U",
                 "http://h.example/playlist/***/***/list?type=M3U"},
        MaskCase{"http://h.example/playlist/USER/PASS/list?TYPE=m3u", nullptr, nullptr},
        // Only the first match is masked.
        MaskCase{"http://h.example/series/A/B/live/C/D", "http://h.example/series/***/***/live/C/D", nullptr},
        // Query pieces: keys keep their text, pieces without "=" and their order stay.
        MaskCase{"http://h.example/get.php?password=x&user_id=7", "http://h.example/get.php?password=***&user_id=7",
                 "http://h.example/get.php?password=***&user_id=7"},
        MaskCase{"http://h.example/get.php?Type=m3u&flag&User_Name=bob&API-KEY=k&access_token=t&output=ts",
                 "http://h.example/get.php?Type=m3u&flag&User_Name=***&API-KEY=***&access_token=***&output=ts",
                 "http://h.example/get.php?Type=m3u&flag&User_Name=***&API-KEY=***&access_token=***&output=ts"},
        MaskCase{"http://h.example/get.php?password", nullptr, nullptr},
        // User info.
        MaskCase{"http://bob@h.example/x", "http://***@h.example/x", "http://***@h.example/x"},
        MaskCase{"http://bob:pw@h.example/x", "http://***:***@h.example/x", "http://***:***@h.example/x"},
        // No authority, no scheme, the app's own scheme, or no URI at all.
        MaskCase{"oxlen-xtream://h.example/live/u/p/1.ts", nullptr, nullptr},
        MaskCase{"/live/u/p/1.ts?password=x", nullptr, nullptr},
        MaskCase{"mailto:bob:pw@h.example?password=x", nullptr, nullptr},
        MaskCase{"http://h.example:80a/live/u/p/1.ts", nullptr, nullptr},
        MaskCase{"http://[::1/live/u/p/1.ts", nullptr, nullptr},
        MaskCase{"http://a@b@h.example/live/u/p/1.ts", nullptr, nullptr},
        MaskCase{"1http://h.example/live/u/p/1.ts", nullptr, nullptr},
        // Nothing sensitive: the input comes back character for character.
        MaskCase{"HTTP://Example.COM:80/a%2fb%41 c|d?q=%7e#F", nullptr, nullptr},
        // Masked URLs are written in normal form: scheme and host in lower case, default port
        // dropped, escapes normalised, the query as it stands, the fragment after it.
        MaskCase{"HTTP://Bob:pw@Example.COM:80/a%2fb%41?x=%7e&token=abc#frag",
                 "http://***:***@example.com/a%2FbA?x=~&token=***#frag",
                 "http://***:***@example.com/a%2FbA?x=~&token=***#frag"},
        MaskCase{"http://h.example/movie/u/p/My Film.mkv", "http://h.example/movie/***/***/My%20Film.mkv", nullptr},
        MaskCase{"http://h.example/%6Cive/u/p/1.ts", "http://h.example/live/***/***/1.ts",
                 "http://h.example/live/***/***/1.ts"},
        MaskCase{"http://h.example/live/u/p/1.ts|User-Agent=VLC", "http://h.example/live/***/***/1.ts%7CUser-Agent=VLC",
                 nullptr},
        MaskCase{"https://h.example:443/./live/x/../u/p/1.ts?", "https://h.example/live/***/***/1.ts?",
                 "https://h.example/live/***/***/1.ts?"},
        MaskCase{"http://[2001:DB8::1]:8080/live/u/p/1.ts", "http://[2001:db8::1]:8080/live/***/***/1.ts",
                 "http://[2001:db8::1]:8080/live/***/***/1.ts"}));

TEST(SensitiveQueryKey, NormalisesBeforeTheLookup) {
    struct {
        const char* key;
        bool sensitive;
    } cases[] = {
        {"User_Name", true},
        {"API-KEY", true},
        {"access_token", true},
        {"pass%77ord", true},
        {"%54OKEN", true},
        {"au-th", true},
        {"login", true},
        {"signature", true},
        {"type", false},
        {"output", false},
        {"user_id", false},
        {"pass+word", false},
        {"%zz", false},
        {"", false},
        {"tokens", false},
        {"authorization", true},
        {"aut%68orization", true},
        {"private-key", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isSensitiveQueryKey(QString::fromUtf8(c.key)), c.sensitive) << c.key;
}

TEST(SensitiveMarkers, FindsMarkersInTheirThreePlaces) {
    struct {
        const char* url;
        bool marked;
    } cases[] = {
        {"http://h.example/get.php?username=u&password=%2A%2A%2A", true},
        {"http://h.example/get.php?password=%2a%2a%2a", true},
        {"http://h.example/get.php?password=***", true},
        {"http://h.example/get.php?password=a***", false},
        {"http://h.example/get.php?password=%252A%252A%252A", false},
        {"http://ab***cd@h.example/x", true},
        {"http://%2A%2A%2A:%2A%2A%2A@h.example/", true},
        {"ftp://***@h.example/x", false},
        {"http://h.example/live/***/***/1.ts", true},
        {"http://h.example/live/%2A%2A%2A/x", true},
        {"http://h.example/live/%252A%252A%252A/x", false},
        {"http://h.example/live/%252A%252A%252A/x?n=***x", true},
        {"http://h.example/a***b/c", false},
        {"oxlen-xtream://h.example/live/***/***/1", true},
        {"HTTPS://h.example/?k=***", true},
        {"a text with *** in it", false},
        {"http://h.example/live/u/p/1.ts", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasSensitiveMarkers(QString::fromUtf8(c.url)), c.marked) << c.url;
}

TEST(RestoreMarkers, PutsBackWhatTheSourceBacks) {
    struct {
        const char* masked;
        const char* source;
        bool allowHostChange;
        const char* expected;
    } cases[] = {
        // Query values by normalised name and in order; a value the source lacks stays masked.
        {"http://h.example/get.php?username=***&password=***&password=***",
         "http://h.example/get.php?User_Name=u&password=p%20q", false,
         "http://h.example/get.php?username=u&password=p%20q&password=***"},
        // Markers in path and query: the paths differ, so only the user info comes back.
        {"http://***:***@h.example/live/***/***/1.ts?token=***", "http://u:p@h.example/get.php?token=t", false,
         "http://u:p@h.example/live/***/***/1.ts?token=***"},
        {"http://***@h.example/x", "http://u:p@h.example/x", false, "http://***@h.example/x"},
        // Another host: user info and query stay masked.
        {"http://***:***@cdn.example/get.php?password=***", "http://u:p@h.example/get.php?password=p", true,
         "http://***:***@cdn.example/get.php?password=***"},
        // Stream paths from a get.php source, across hosts only when allowed.
        {"http://cdn.example/live/***/***/17.ts", "http://h.example/get.php?username=u&password=p", true,
         "http://cdn.example/live/u/p/17.ts"},
        {"http://cdn.example/live/***/***/17.ts", "http://h.example/get.php?username=u&password=p", false,
         "http://cdn.example/live/***/***/17.ts"},
        {"http://h.example:80/live/***/***/17.ts", "http://h.example/get.php?username=u&password=p", false,
         "http://h.example/live/u/p/17.ts"},
        {"http://h.example/live/***/***/17.ts", "http://h.example/get.php?username=u&password=***", false,
         "http://h.example/live/***/***/17.ts"},
        {"http://h.example/movie/***/***/5.mkv", "http://h.example/playlist/u%20x/p/m3u_plus", false,
         "http://h.example/movie/u%20x/p/5.mkv"},
        // Paths that line up take the credentials of the source.
        {"http://h.example/live/***/***/17.ts", "http://h.example/live/USER/PASS/17.ts", false,
         "http://h.example/live/USER/PASS/17.ts"},
        {"http://h.example/a/***/c", "http://h.example/a/b/c", false, "http://h.example/a/b/c"},
        // An incomplete kind path that the source cannot back stays masked.
        {"http://h.example/series/***/***", "http://h.example/series", false, "http://h.example/series/***/***"},
        // Nothing to restore from.
        {"http://h.example/live/***/***/1.ts", "", false, "http://h.example/live/***/***/1.ts"},
        {"not a url ***", "http://h.example/", false, "not a url ***"},
        {"/live/***/***/1.ts", "http://h.example/live/u/p/1.ts", false, "/live/***/***/1.ts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            restoreSensitiveUrlMarkers(QString::fromUtf8(c.masked), QString::fromUtf8(c.source), c.allowHostChange),
            QString::fromUtf8(c.expected))
            << c.masked << " <- " << c.source;
}

// One parsed source serves a whole catalog: every URL, in any order and as often as it comes,
// gets what a source parsed for it alone would give.
TEST(RestoreMarkers, OneSourceServesManyUrls) {
    const char* sources[] = {
        "http://u:p@h.example:8080/get.php?username=bob&password=s%20x&token=t1&token=t2&type=m3u_plus",
        "http://h.example/playlist/u%20x/p/m3u_plus",
        "http://h.example/live/USER/PASS/17.ts",
        "http://h.example/get.php?username=u&password=***",
        "",
        "not a url",
    };
    const char* masked[] = {
        "http://***:***@h.example:8080/get.php?username=***&password=***&token=***&token=***&token=***",
        "http://***@h.example:8080/x",
        "http://cdn.example/live/***/***/17.ts",
        "http://h.example:8080/movie/***/***/5.mkv",
        "http://h.example/live/***/***/17.ts",
        "http://h.example/series/***/***/1.mp4",
        "http://h.example/a/***/***/c",
        "http://h.example/timeshift/***/***/60/2024-01-01:10-00/7.ts",
        "http://h.example/get.php?Pass_Word=***",
        "http://h.example/live/***/***/17.ts?token=***",
        "/live/***/***/1.ts",
        "http://h.example/plain.png",
    };
    for (const char* rawSource : sources) {
        const QString full = QString::fromUtf8(rawSource);
        const RestoreSource source(full);
        for (int round = 0; round < 2; ++round) {
            for (const char* rawUrl : masked) {
                const QString url = QString::fromUtf8(rawUrl);
                for (bool hostChange : {false, true}) {
                    const QString expected = restoreSensitiveUrlMarkers(url, RestoreSource(full), hostChange);
                    EXPECT_EQ(restoreSensitiveUrlMarkers(url, source, hostChange), expected)
                        << rawUrl << " <- " << rawSource << " round " << round;
                    EXPECT_EQ(restoreSensitiveUrlMarkers(url, full, hostChange), expected)
                        << rawUrl << " <- " << rawSource;
                }
            }
        }
    }
    // A few results spelled out, so the shared source cannot agree with itself on a wrong answer.
    const RestoreSource source(QString::fromUtf8(sources[0]));
    EXPECT_EQ(restoreSensitiveUrlMarkers(QString::fromUtf8(masked[0]), source),
              "http://u:p@h.example:8080/get.php?username=bob&password=s%20x&token=t1&token=t2&token=***");
    // A source with user info backs no stream path elsewhere; a playlist path does, across hosts.
    EXPECT_EQ(restoreSensitiveUrlMarkers(QString::fromUtf8(masked[2]), source, true), masked[2]);
    const RestoreSource playlist(QString::fromUtf8(sources[1]));
    EXPECT_EQ(restoreSensitiveUrlMarkers(QString::fromUtf8(masked[2]), playlist, true),
              "http://cdn.example/live/u%20x/p/17.ts");
    EXPECT_EQ(restoreSensitiveUrlMarkers(QString::fromUtf8(masked[2]), playlist, false), masked[2]);
    EXPECT_EQ(restoreSensitiveUrlMarkers(QString::fromUtf8(masked[4]), playlist),
              "http://h.example/live/u%20x/p/17.ts");
    EXPECT_TRUE(source.credentials().has_value());
    EXPECT_FALSE(source.hasMarkers());
    EXPECT_TRUE(RestoreSource(QString::fromUtf8(sources[3])).hasMarkers());
    EXPECT_FALSE(RestoreSource(QString()).usable());
}

TEST(RestoreMarkers, UndoesMaskingOfTheSameUrl) {
    const char* urls[] = {
        "http://u:p@h.example:8080/get.php?username=bob&password=s%20x&type=m3u_plus",
        "http://h.example:8080/live/bob/secret/17.ts",
        "http://h.example/playlist/bob/secret/m3u_plus?output=ts",
    };
    for (const char* raw : urls) {
        const QString url = QString::fromUtf8(raw);
        const QString masked = maskSensitiveUrl(url);
        ASSERT_NE(masked, url);
        ASSERT_TRUE(hasSensitiveMarkers(masked)) << raw;
        EXPECT_EQ(restoreSensitiveUrlMarkers(masked, url), url) << raw;
    }
}

TEST(ExtractCredentials, QueryUserInfoAndPath) {
    struct {
        const char* url;
        const char* username;  // nullptr: none
        const char* password;
        const char* masked;
    } cases[] = {
        {"http://h.example/get.php?username=%20bob%20&password=p%40ss&type=m3u", "bob", "p@ss",
         "http://h.example/get.php?username=***&password=***&type=m3u"},
        {"http://h.example/live/USER/PASS/17.ts", "USER", "PASS", "http://h.example/live/***/***/17.ts"},
        {"http://bob:s%40cret@h.example/x", "bob", "s@cret", "http://***:***@h.example/x"},
        {"http://h.example/playlist/u/p/", "u", "p", "http://h.example/playlist/u/p/"},
        {"http://h.example/playlist/u/p?type=M3U", "u", "p", "http://h.example/playlist/u/p?type=M3U"},
        {"http://bob:@h.example/x", nullptr, nullptr, nullptr},
        {"http://h.example/get.php?username=&username=bob&password=p", nullptr, nullptr, nullptr},
        {"http://h.example/playlist/u/p", nullptr, nullptr, nullptr},
        {"http://h.example/movie/u/p", nullptr, nullptr, nullptr},
        {"/live/u/p/1.ts", nullptr, nullptr, nullptr},
        {"http://h.example:x/live/u/p/1.ts", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto got = extractM3uCredentials(QString::fromUtf8(c.url));
        if (!c.username) {
            EXPECT_FALSE(got.has_value()) << c.url;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << c.url;
        EXPECT_EQ(got->username, QString::fromUtf8(c.username)) << c.url;
        EXPECT_EQ(got->password, QString::fromUtf8(c.password)) << c.url;
        EXPECT_EQ(got->maskedEndpoint, QString::fromUtf8(c.masked)) << c.url;
    }
}

}  // namespace
