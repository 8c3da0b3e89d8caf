#include "core/services/playback/engine_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

struct Case {
    const char* what;
    QString text;
    QString expected;
};

TEST(EngineText, AddressesInEngineMessagesAreMasked) {
    const Case cases[] = {
        {"user info", "Failed to open http://user:pass@cdn.example/live/1.ts.",
         "Failed to open http://***:***@cdn.example/live/1.ts."},
        {"a playlist query", "Opening 'http://cdn.example/get.php?username=u&password=p&type=m3u'",
         "Opening 'http://cdn.example/get.php?username=***&password=***&type=m3u'"},
        {"two addresses", "http://cdn.example/a.ts and https://x.example/b?token=abc",
         "http://cdn.example/a.ts and https://x.example/b?token=***"},
        {"a stream path", "ffmpeg: http://cdn.example/live/user1/pass1/123.ts: 404",
         "ffmpeg: http://cdn.example/live/***/***/123.ts: 404"},
        {"a catch-up path", "Failed to open http://h.example:8080/timeshift/u%40x/p%2Fw/90/2024-03-05:20-30/1234.ts.",
         "Failed to open http://h.example:8080/timeshift/***/***/90/2024-03-05:20-30/1234.ts."},
        {"a catch-up path below the server's own path", "http://h.example/panel/TimeShift/u/p/30/2024-03-05:20-30/7.ts",
         "http://h.example/panel/TimeShift/***/***/30/2024-03-05:20-30/7.ts"},
        {"a panel's short form", "Failed to open http://h.example:8080/kullanici/sifre/1234.",
         "Failed to open http://h.example:8080/***/***/1234."},
        {"a panel's short form below its path", "http://h.example/iptv/u/p/1234.ts: Server returned 404 Not Found",
         "http://h.example/iptv/***/***/1234.ts: Server returned 404 Not Found"},
        {"a portal link",
         "Failed to open http://portal.example/play/live.php?mac=00:1A:79:12:34:56&stream=1&play_token=abc.",
         "Failed to open http://portal.example/play/live.php?mac=***&stream=1&play_token=***."},
        {"a portal link with its serial", "http://portal.example/play/movie.php?sn=0123ABCD&device_id=F00D&type=movie",
         "http://portal.example/play/movie.php?sn=***&device_id=***&type=movie"},
        {"a MAC outside an address", "header mac=00%3a1a%3a79%3a12%3a34%3a56 refused", "header mac=*** refused"},
        {"a plain stream", "http://cdn.example/hls/index.m3u8 and http://cdn.example/live/1.ts",
         "http://cdn.example/hls/index.m3u8 and http://cdn.example/live/1.ts"},
        {"no address here", "no address here", "no address here"},
    };
    for (const Case& c : cases) EXPECT_EQ(maskEngineText(c.text), c.expected) << c.what;
}

TEST(EngineText, TheSourcesOwnSecretsAreMaskedWhereverTheyStand) {
    const QStringList secrets{"kullanici7", "p@ss w/rd", "ab", "abcd", "abcdefgh"};
    const Case cases[] = {
        {"an address of unknown shape",
         "Failed to open http://cdn.example/hlsr/x9/kullanici7/p%40ss%20w%2Frd/index.m3u8.",
         "Failed to open http://cdn.example/hlsr/x9/***/***/index.m3u8."},
        {"a short secret as a whole part", "http://cdn.example/s/ab/index.m3u8?u=ab&tab=1 (tab ab)",
         "http://cdn.example/s/***/index.m3u8?u=***&tab=1 (tab ab)"},
        {"inside a part", "http://cdn.example/s/kullanici7_hd/index.m3u8", "http://cdn.example/s/***_hd/index.m3u8"},
        {"free text", "login kullanici7 with p@ss w/rd refused", "login *** with *** refused"},
        {"encoded in free text", "token p%40ss%20w%2Frd", "token ***"},
        {"the longer secret first", "xabcdefghx abcd", "x***x ***"},
    };
    for (const Case& c : cases) EXPECT_EQ(maskEngineText(c.text, secrets), c.expected) << c.what;
}

}  // namespace
}  // namespace oxlen
