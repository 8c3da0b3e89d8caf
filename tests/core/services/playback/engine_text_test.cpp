#include "core/services/playback/engine_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace oxlen {
namespace {

TEST(EngineText, AddressesInEngineMessagesAreMasked) {
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"Failed to open http://user:pass@cdn.example/live/1.ts.",
         "Failed to open http://***:***@cdn.example/live/1.ts."},
        {"Opening 'http://cdn.example/get.php?username=u&password=p&type=m3u'",
         "Opening 'http://cdn.example/get.php?username=***&password=***&type=m3u'"},
        {"http://cdn.example/a.ts and https://x.example/b?token=abc",
         "http://cdn.example/a.ts and https://x.example/b?token=***"},
        {"ffmpeg: http://cdn.example/live/user1/pass1/123.ts: 404",
         "ffmpeg: http://cdn.example/live/***/***/123.ts: 404"},
        {"no address here", "no address here"},
    };
    for (const Case& c : cases) EXPECT_EQ(maskEngineText(c.text), c.expected);
}

}  // namespace
}  // namespace oxlen
