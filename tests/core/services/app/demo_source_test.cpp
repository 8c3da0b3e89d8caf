/*
 * Checks which addresses and profiles count as the built-in demo playlist. Each test sets the demo
 * host for its own scope through ScopedDemoHost, and the functions under test build the address
 * from that host or compare a given one with it. A profile has to pass two tests, its type and its
 * endpoint.
 */
#include "core/services/app/demo_source.h"

#include "support/demo_host.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

TEST(DemoSource, WithoutAHostThereIsNoDemo) {
    const test::ScopedDemoHost none{QString()};
    EXPECT_TRUE(demoSourceUrl().isEmpty());
    // With no host configured, even an address with an empty host part and the right path must not
    // match.
    for (const char* url : {"https:///oxlen-demo.m3u", "https://demo.oxlen.app/oxlen-demo.m3u", "/oxlen-demo.m3u", ""})
        EXPECT_FALSE(isDemoSourceUrl(QString::fromUtf8(url))) << url;
    PlaylistProfile profile;
    profile.type = PlaylistType::m3u;
    // Endpoint and demo address are both empty here, and being equal must not be enough.
    profile.endpoint = demoSourceUrl();
    EXPECT_FALSE(isDemoSource(profile));
}

TEST(DemoSource, TheAddressIsTheHostAndPath) {
    // Padding and capitals in the configured host are removed before it is used, so the address
    // comes out in one form.
    const test::ScopedDemoHost host{QStringLiteral(" Demo.Oxlen.App ")};
    EXPECT_EQ(demoSourceHost(), QStringLiteral("demo.oxlen.app"));
    EXPECT_EQ(demoSourceUrl(), QStringLiteral("https://demo.oxlen.app/oxlen-demo.m3u"));
    EXPECT_TRUE(isDemoSourceUrl(demoSourceUrl()));
}

TEST(DemoSource, OnlyTheExactPlaylistAddressIsTheDemo) {
    const test::ScopedDemoHost host{QStringLiteral("demo.oxlen.app")};
    // Spaces around the address and the case of scheme and host do not matter, and http passes as
    // well as https. A port is accepted when it is the default of its own scheme, 443 for https or
    // 80 for http. The path must match letter for letter, and user info, a fragment or a query,
    // even a bare "?", rules the address out.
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
    const test::ScopedDemoHost host;
    PlaylistProfile profile;
    // The endpoint is the demo address in each of the three cases, so the type alone decides the
    // result.
    profile.endpoint = demoSourceUrl();
    const std::pair<PlaylistType, bool> cases[] = {
        {PlaylistType::m3u, true}, {PlaylistType::xtream, false}, {PlaylistType::stb, false}};
    for (const auto& [type, demo] : cases) {
        profile.type = type;
        EXPECT_EQ(isDemoSource(profile), demo);
    }
    profile.type = PlaylistType::m3u;
    // The reverse check: the right type with another endpoint is not the demo either.
    profile.endpoint = QStringLiteral("local-file");
    EXPECT_FALSE(isDemoSource(profile));
}

}  // namespace
