// The welcome screen at the root: the welcome content, "Get started", "Try the demo", the
// language chip, the pop guard and the first add from the window.
#include "onboarding_views_fixture.h"

#include "support/demo_host.h"
#include "support/fake_http_server.h"
#include "support/qstring_printer.h"

namespace oxlen::onboarding_views {
namespace {

using WelcomeScreen = RootFixture;

// Goes from the welcome content to the form and back in two ways, then from a typed playlist
// address to the shell. The first case stays within the window and needs no server. The second
// serves this list of two entries from a local fake server, submits its address with Enter and
// waits until the shell page has replaced the form, after which the session and the list of
// profiles are checked.
QByteArray smallPlaylist() {
    return "#EXTM3U\n"
           "#EXTINF:-1 group-title=\"News\",News One\nhttp://127.0.0.1:9/news.ts\n"
           "#EXTINF:-1 group-title=\"Filme\",Heat\nhttp://127.0.0.1:9/movie/heat.mkv\n";
}

TEST_F(WelcomeScreen, ShowsTheWelcomeContentThenTheFormAndBackWithoutTheDemoInABuildWithoutADemoHost) {
    test::ScopedDemoHost noDemo(QString{});
    ASSERT_NE(item(QStringLiteral("welcome")), nullptr);
    // A null answer means no visible item, so a button that exists but is hidden passes as well.
    EXPECT_EQ(item(QStringLiteral("welcome-try-demo")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("welcome-tagline")),
              QStringLiteral("Add your own IPTV sources and start watching"));
    EXPECT_EQ(textOf(QStringLiteral("language-chip-name")), QStringLiteral("English"));
    QQuickItem* header = item(QStringLiteral("add-source-header"));
    ASSERT_NE(header, nullptr);
    // The height is fixed, while the width only has an upper limit, well below the 1280 of the
    // window.
    EXPECT_EQ(header->height(), 200);
    EXPECT_LE(header->width(), 480);
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("welcome-content"));

    ASSERT_TRUE(click(QStringLiteral("welcome-get-started")));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("form")) != nullptr; }));
    EXPECT_EQ(textOf(QStringLiteral("source-form-title")), QStringLiteral("Add source"));
    // Escape on the root's form goes back to the welcome content.
    screen.key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("welcome")) != nullptr; }));
    ASSERT_TRUE(click(QStringLiteral("welcome-get-started")));
    // The second way back, by the button. The click itself waits until the button is visible and
    // enabled, so the form needs no wait of its own.
    ASSERT_TRUE(click(QStringLiteral("source-form-back")));
    EXPECT_TRUE(test::waitUntil([&] { return item(QStringLiteral("welcome")) != nullptr; }));
}

TEST_F(WelcomeScreen, AnM3uAddressTypedIntoTheFormBecomesTheActiveSourceAndTheShellReplacesTheScreen) {
    test::FakeHttpServer server;
    server.route("/list.m3u", 200, smallPlaylist());
    ASSERT_TRUE(click(QStringLiteral("welcome-get-started")));
    ASSERT_TRUE(click(QStringLiteral("source-type-1")));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-playlist-url")) != nullptr; }));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-form-m3u-empty"));
    // The helper adds "-input" to this name and clicks there, which leaves the focus in the
    // address for the Enter below.
    ASSERT_TRUE(type(QStringLiteral("source-playlist-url"), server.url(QStringLiteral("/list.m3u")).toString()));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-form-m3u-filled"));
    // Enter in the address submits the form.
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return shellShown(); }, std::chrono::seconds(30)));
    // Stops the test here when there is no profile, as the next line dereferences it.
    ASSERT_TRUE(sources().session().profile());
    // No name was typed, so this is the one given to an unnamed playlist.
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("My Playlist"));
    EXPECT_EQ(sources().profiles().size(), 1);
}

}  // namespace
}  // namespace oxlen::onboarding_views
