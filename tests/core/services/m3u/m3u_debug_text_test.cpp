#include "core/services/m3u/m3u_debug_text.h"
#include "core/services/m3u/m3u_service.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(M3uDebugText, MaskUrl) {
    struct {
        const char* url;
        const char* masked;
    } cases[] = {
        {"http://h.example/live/user%20name/pass/7.ts", "http://h.example/live/***/***/7.ts"},
        {"http://h.example/playlist/u/p/m3u_plus", "http://h.example/playlist/***/***/m3u_plus"},
        {"http://h.example/playlist/u/p/anything?type=m3u", "http://h.example/playlist/***/***/anything?type=m3u"},
        {"http://h.example/playlist/u/p/anything", "http://h.example/playlist/u/p/anything"},
        {"http://h.example/movie/u/p", "http://h.example/movie/u/p"},
        {"http://h.example//live/u/p/1.ts/", "http://h.example/live/***/***/1.ts"},
        {"http://h.example/a//b/", "http://h.example/a//b/"},
        {"http://bob:pw@h.example/x", "http://***:***@h.example/x"},
        {"http://bob@h.example/x", "http://h.example/x"},
        {"http://h.example/get.php?username=a&password=b&type=m3u_plus#frag",
         "http://h.example/get.php?username=***&password=***&type=m3u_plus"},
        {"HTTP://H.EXAMPLE:80/x?API-KEY=1&flag", "http://h.example/x?API-KEY=***&flag"},
        {"http://h.example:bad/x", "***"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M3uService::maskUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.masked)) << c.url;
}

TEST(M3uDebugText, SecretsInEveryForm) {
    const QStringList secrets =
        m3uSecretsOf(QStringLiteral("http://al%20ice:p%40ss@h.example/live/us%3Ber/pw/1.ts?token=a+b%2Fc&type=m3u"));
    for (const char* form :
         {"al%20ice", "al ice", "p%40ss", "p@ss", "us%3Ber", "us;er", "pw", "a+b%2Fc", "a b/c", "a%20b%2Fc"})
        EXPECT_TRUE(secrets.contains(QString::fromUtf8(form))) << form;
    EXPECT_FALSE(secrets.contains("m3u"));
    EXPECT_FALSE(secrets.contains("1.ts"));
    for (qsizetype i = 1; i < secrets.size(); ++i) EXPECT_GE(secrets[i - 1].size(), secrets[i].size());
}

TEST(M3uDebugText, Sanitize) {
    const QString url = QStringLiteral("http://h.example/get.php?username=bob&password=q");
    struct {
        const char* text;
        const char* sanitized;
    } cases[] = {
        // URLs in a text are masked like the load's address.
        {"cannot reach https://x:y@cdn.example/live/a/b/1.ts\"!",
         "cannot reach https://***:***@cdn.example/live/***/***/1.ts\"!"},
        // Inline secrets keep their name and separator.
        {"access_token=abc&x=1", "access_token=***&x=1"},
        {"{\"Password\": \"hunter2\", \"n\": 1}", "{\"Password\": \"***\", \"n\": 1}"},
        {"api-key : zz; next", "api-key : ***; next"},
        {"monkey=banana", "monkey=***"},
        // Every secret of the address, wherever it occurs: a one-letter password takes every q.
        {"bobcat quiet", "***cat ***uiet"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m3uSanitize(QString::fromUtf8(c.text), url), QString::fromUtf8(c.sanitized)) << c.text;
}

TEST(M3uDebugText, HeadersAndLayout) {
    const QString url = QStringLiteral("http://h.example/live/bob/pw/list.m3u");
    EXPECT_EQ(m3uSanitizeHeader("Location", "  http://u:p@o.example/x?token=1#f ", url),
              "http://***:***@o.example/x?token=***");
    EXPECT_EQ(m3uSanitizeHeader("location", "http://o.example:x/", url), "***");
    EXPECT_EQ(m3uSanitizeHeader("server", "nginx for bob", url), "nginx for ***");

    const net::HttpHeaders headers{
        {"content-type", "audio/x-mpegurl"}, {"set-cookie", "pw=1"}, {"server", "s"}, {"content-length", "12"}};
    EXPECT_EQ(m3uDebugText(u"parse", url, 200, headers, M3uDebugError{"std::bad_alloc", "pw gone"}),
              "stage=parse\nurl=http://h.example/live/***/***/list.m3u\nstatus=200\n"
              "headers=content-type: audio/x-mpegurl | server: s | content-length: 12\nerror=std::bad_alloc: *** gone");
    EXPECT_EQ(m3uDebugText(u"http_get", url),
              "stage=http_get\nurl=http://h.example/live/***/***/list.m3u\nstatus=-\nheaders=-");
    EXPECT_EQ(m3uDebugText(u"empty_body", url, 200, net::HttpHeaders{}),
              "stage=empty_body\nurl=http://h.example/live/***/***/list.m3u\nstatus=200\nheaders=");
}

}  // namespace
