#include "core/services/app/demo_source.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(DemoSource, TheAddressIsTheBuildsHostAndPath) {
    EXPECT_EQ(demoSourceHost(), QStringLiteral("demo.oxlen.app"));
    EXPECT_EQ(demoSourceUrl(), QStringLiteral("https://demo.oxlen.app/oxlen-demo.m3u"));
    EXPECT_TRUE(isDemoSourceUrl(demoSourceUrl()));
}

TEST(DemoSource, OnlyTheExactPlaylistAddressIsTheDemo) {
    const std::pair<const char*, bool> cases[] = {
        {"https://demo.oxlen.app/oxlen-demo.m3u", true},
        {"  http://DEMO.Oxlen.App/oxlen-demo.m3u\n", true},
        {"HTTPS://demo.oxlen.app/oxlen-demo.m3u", true},
        {"https://demo.oxlen.app:443/oxlen-demo.m3u", true},
        {"http://demo.oxlen.app:80/oxlen-demo.m3u", true},
        {"https://demo.oxlen.app:80/oxlen-demo.m3u", false},
        {"http://demo.oxlen.app:443/oxlen-demo.m3u", false},
        {"https://demo.oxlen.app/oxlen-demo.m3u?x=1", false},
        {"https://demo.oxlen.app/oxlen-demo.m3u?", false},
        {"https://demo.oxlen.app/oxlen-demo.m3u#top", false},
        {"https://user@demo.oxlen.app/oxlen-demo.m3u", false},
        {"https://user:pw@demo.oxlen.app/oxlen-demo.m3u", false},
        {"https://demo.oxlen.app/OXLEN-demo.m3u", false},
        {"https://demo.oxlen.app/oxlen-demo.m3u/", false},
        {"https://demo.oxlen.app//oxlen-demo.m3u", false},
        {"https://demo.oxlen.app/a/../oxlen-demo.m3u", false},
        {"https://evil.example/oxlen-demo.m3u", false},
        {"https://demo.oxlen.app.evil.example/oxlen-demo.m3u", false},
        {"ftp://demo.oxlen.app/oxlen-demo.m3u", false},
        {"demo.oxlen.app/oxlen-demo.m3u", false},
        {"", false},
    };
    for (const auto& [url, demo] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(isDemoSourceUrl(QString::fromUtf8(url)), demo);
    }
}

TEST(DemoSource, OnlyAnM3uProfileCanBeTheDemo) {
    PlaylistProfile profile;
    profile.endpoint = demoSourceUrl();
    const std::pair<PlaylistType, bool> cases[] = {
        {PlaylistType::m3u, true}, {PlaylistType::xtream, false}, {PlaylistType::stb, false}};
    for (const auto& [type, demo] : cases) {
        profile.type = type;
        EXPECT_EQ(isDemoSource(profile), demo);
    }
    profile.type = PlaylistType::m3u;
    profile.endpoint = QStringLiteral("local-file");
    EXPECT_FALSE(isDemoSource(profile));
}

}  // namespace
