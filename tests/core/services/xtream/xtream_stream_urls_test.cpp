#include "core/services/xtream/xtream_stream_urls.h"
#include "support/items.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(M3uCredentials, ServerUserAndPasswordOfAPlaylistUrl) {
    const struct {
        const char* url;
        const char* server;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://host:8080/get.php?username=u1&password=p1&type=m3u_plus", "http://host:8080", "u1", "p1"},
        {"http://host/sub/get.php?username=u1&password=p1", "http://host/sub", "u1", "p1"},
        {"http://host:80/get.php?username=u1&password=p1", "http://host", "u1", "p1"},
        {"https://HOST:443/get.php?USERNAME=u1&Password=p1", "https://host", "u1", "p1"},
        {"http://host/x/playlist/u1/p1/m3u_plus", "http://host/x", "u1", "p1"},
        {"http://host/playlist/u1/p1/m3u_plus", "http://host", "u1", "p1"},
        {"http://host:8080/a/b/live/u1/p1/1.ts?x=1", "http://host:8080/a/b", "u1", "p1"},
        // The server address never carries the user info.
        {"http://u1:p1@host/list.m3u", "http://host", "u1", "p1"},
        {"http://u9:p9@host/x/live/u1/p1/1.ts#f", "http://host/x", "u9", "p9"},
    };
    for (const auto& c : cases) {
        const auto account = m3uCredentials(c.url);
        ASSERT_TRUE(account) << c.url;
        EXPECT_EQ(account->server, c.server) << c.url;
        EXPECT_EQ(account->username, c.user) << c.url;
        EXPECT_EQ(account->password, c.password) << c.url;
    }
    for (const char* url : {"ftp://host/get.php?username=u1&password=p1", "local-file", "http://host/list.m3u",
                            "oxlen-xtream://live/1.ts", "", "http://host/get.php?username=u1"})
        EXPECT_FALSE(m3uCredentials(url)) << url;
}

TEST(LegacyXtreamUrl, ReferenceOfACredentialBearingStreamUrl) {
    const struct {
        const char* url;
        const char* reference;  // "" for none
    } cases[] = {
        {"http://host/live/u1/p1/101.ts", "oxlen-xtream://live/101.ts"},
        {"HTTPS://host:9/MOVIE/u1/p1/55.mkv?x=1#y", "oxlen-xtream://movie/55.mkv"},
        {"http://host/series/u1/p1/a/b.mp4", "oxlen-xtream://series/a/b.mp4"},
        {"http://host/live/u1/p%2F1/1%20a.ts", "oxlen-xtream://live/1 a.ts"},
        {"http://host/live/u1/p1", ""},
        // Only the first kind word counts.
        {"http://host/live/x/movie/u1/p1/1.ts", "oxlen-xtream://live/u1/p1/1.ts"},
        {"http://host/a/live/u1", ""},
        {"rtmp://host/live/u1/p1/1.ts", ""},
        {"oxlen-xtream://live/1.ts", ""},
        {"http://host/1.ts", ""},
        {"::::", ""},
    };
    for (const auto& c : cases) {
        const auto reference = legacyXtreamUrl(c.url);
        EXPECT_EQ(reference.value_or(QString()), c.reference) << c.url;
    }
}

TEST(ExtractXtreamStreamId, AsSpelledFromReferencesAndStreamUrls) {
    const struct {
        const char* url;
        const char* id;  // "" for none
    } cases[] = {
        {"oxlen-xtream://live/123.ts", "123"},
        {"oxlen-xtream://series/s/77.mkv", "77"},
        {"oxlen-xtream://live/abc.ts", ""},
        {"oxlen-xtream://live/.5", ""},  // a leading dot cuts nothing
        {"oxlen-xtream://live/-5.ts", "-5"},
        {"http://host/series/u1/p1/0456.mkv", "0456"},
        {"http://host/live/u1/p1/0x1F.ts", "0x1F"},
        {"http://host/live/u1/123.ts", ""},  // only two segments after the kind word
        {"http://host/x/live/u1/p1/9", "9"},
        {"http://host/live/u1/p1/9.ts/", ""},
        {"http://host/play/u1/p1/9.ts", ""},
        {"http://host", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extractXtreamStreamId(c.url).value_or(QString()), c.id) << c.url;
}

TEST(BuildStreamIdMapping, SameStreamsOfTheSameOriginOnly) {
    const QString playlist = "http://host:8080/get.php?username=u1&password=p1&type=m3u_plus";
    const MediaList m3u = {
        test::item("m-movie", MediaKind::movie, {.url = "http://host:8080/movie/u1/p1/55.mkv"}),
        test::item("m-live", MediaKind::live, {.url = "http://host:8080/live/u1/p1/7.ts"}),
        test::item("m-twice", MediaKind::movie, {.url = "http://host:8080/movie/u1/p1/66.mp4"}),
        test::item("m-kind", MediaKind::episode, {.url = "http://host:8080/series/u1/p1/8.mp4"}),
        test::item("m-none", MediaKind::live, {.url = "http://host:8080/plain.ts"}),
    };
    const MediaList xtream = {
        test::item("live-7", MediaKind::live, {.url = "oxlen-xtream://live/7.ts"}),
        test::item("movie-55", MediaKind::movie, {.url = "oxlen-xtream://movie/55.mkv"}),
        test::item("movie-66a", MediaKind::movie, {.url = "oxlen-xtream://movie/66.mp4"}),
        test::item("movie-66b", MediaKind::movie, {.url = "oxlen-xtream://movie/66.mkv"}),
        test::item("series-8", MediaKind::series, {.url = "oxlen-xtream://series/8"}),
    };
    const QHash<QString, QString> expected = {{"m-movie", "movie-55"}, {"m-live", "live-7"}};
    EXPECT_EQ(buildStreamIdMapping(playlist, m3u, xtream, "http://host:8080"), expected);
    EXPECT_EQ(buildStreamIdMapping(playlist, m3u, xtream, "http://HOST:8080/"), expected);
    EXPECT_TRUE(buildStreamIdMapping(playlist, m3u, xtream, "http://host:8081").isEmpty());
    EXPECT_TRUE(buildStreamIdMapping(playlist, m3u, xtream, "https://host:8080").isEmpty());
    EXPECT_TRUE(buildStreamIdMapping(playlist, m3u, xtream, "not a server").isEmpty());
    EXPECT_TRUE(buildStreamIdMapping("http://host:8080/list.m3u", m3u, xtream, "http://host:8080").isEmpty());
}

}  // namespace
