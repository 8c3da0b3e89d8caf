// The three forms in the window: typed through key events, submitted by Enter or a click; the
// password's show and hide; the progress in the Add button; the error card with its technical
// details; Cancel.
#include "onboarding_views_fixture.h"

#include "support/fake_http_server.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"

namespace oxlen::onboarding_views {
namespace {

using SourceForm = RootFixture;
using SourceAddProgress = RootFixture;
using test::FakeHttpServer;

// Fills in the source forms against fake servers on this machine and follows each add to its end
// in the window. "Get started" opens the form on the server fields, and a click on a source type
// changes to the playlist or the portal fields. Text then goes in through key events, and Enter or
// the submit button starts the add. The outcome arrives later, so each case polls for the shell, a
// card or a message. The servers are locals of their test and have to stay up until the request
// they serve is over.
TEST_F(SourceForm, AnXtreamAccountTypedIntoTheWindowIsAddedByEnterInThePassword) {
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    xtream.setCredentials("viewer", "s3cret");
    ASSERT_TRUE(click(QStringLiteral("welcome-get-started")));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-server")) != nullptr; }));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-form-xtream-empty"));

    ASSERT_TRUE(type(QStringLiteral("source-name"), QStringLiteral("Living room")));
    // Enter moves on to the first field of the type, then from field to field.
    screen.key(Qt::Key_Return);
    // Keys go to the window and land in whatever has the focus, so typing must not start before
    // the server field has it.
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-server-input"))->hasActiveFocus(); }));
    for (const char c : xtream.server().toLatin1()) QTest::keyClick(&window(), c);
    screen.key(Qt::Key_Return);
    // No field is named here: the text lands where Enter moved the focus, and a wrong step would
    // put the user name into another field and spoil the login.
    for (const char c : QByteArray("viewer")) QTest::keyClick(&window(), c);
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-password-input"))->hasActiveFocus(); }));
    for (const char c : QByteArray("s3cret")) QTest::keyClick(&window(), c);
    // Hidden, then shown by its button.
    QQuickItem* password = item(QStringLiteral("source-password-input"));
    // The displayed text is what the field draws; its text property would hold the password in
    // either state.
    EXPECT_NE(password->property("displayText").toString(), QStringLiteral("s3cret"));
    ASSERT_TRUE(click(QStringLiteral("source-password-toggle")));
    ASSERT_TRUE(test::waitUntil([&] { return password->property("displayText").toString() == "s3cret"; }));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-form-xtream-filled"));
    // The click on the toggle may have moved the focus, and Enter has to be pressed in the
    // password field to submit.
    ASSERT_TRUE(click(QStringLiteral("source-password-input")));
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return shellShown(); }, std::chrono::seconds(30)));
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("Living room"));
    // Read back through the id of the active profile, so this checks the stored password and not
    // what the form still holds.
    EXPECT_EQ(test::await(sources().getCredentials(sources().session().profile()->id)).password,
              QStringLiteral("s3cret"));
}

TEST_F(SourceForm, ThePortalFormShowsTheMessagesUnderItsFieldsAndTheMacNormalised) {
    ASSERT_TRUE(click(QStringLiteral("welcome-get-started")));
    ASSERT_TRUE(click(QStringLiteral("source-type-2")));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-mac")) != nullptr; }));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-form-stb-empty"));
    // Submitted with both fields empty. Only the MAC message is awaited, so the portal message has
    // to be there by the same moment.
    ASSERT_TRUE(click(QStringLiteral("source-submit")));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-mac-error")) != nullptr; }));
    EXPECT_EQ(textOf(QStringLiteral("source-portal-error")), QStringLiteral("Portal address is required"));
    EXPECT_EQ(textOf(QStringLiteral("source-mac-error")), QStringLiteral("MAC address is required"));

    // A loopback address on port 1, where no server is expected, so the add runs into an error
    // without leaving the machine.
    ASSERT_TRUE(type(QStringLiteral("source-portal"), QStringLiteral("http://127.0.0.1:1/c/")));
    ASSERT_TRUE(type(QStringLiteral("source-mac"), QStringLiteral("00-1a-79-ab-cd-ef")));
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-form-stb-filled"));
    screen.key(Qt::Key_Return);
    // Submitting rewrites the field itself: the dashes become colons and the letters upper case,
    // so 1a-79 turns into 1A:79.
    ASSERT_TRUE(test::waitUntil([&] { return textOf(QStringLiteral("source-mac-input")) == "00:1A:79:AB:CD:EF"; }));
    EXPECT_EQ(item(QStringLiteral("source-mac-error")), nullptr);
    // The condition also does work: every poll fires a pause of the environment's timers, so an
    // add waiting on one can go on. The card alone is not enough, as the test should not end while
    // the sources are still busy.
    ASSERT_TRUE(test::waitUntil([&] {
        timers.firePause();
        return item(QStringLiteral("source-error-card")) != nullptr && !sources().busy();
    }));
}

TEST_F(SourceAddProgress, TheAddButtonShowsTheStageWhileTheListDownloadsAndCancelEndsItQuietly) {
    FakeHttpServer server;
    QByteArray body = "#EXTM3U\n";
    // Whole entries of 73 bytes are added to the 8 byte header until 6 MiB is reached: 86185
    // entries make 6291513 bytes. Half of that is 3145756, which is 28 bytes past 3 MiB, so the
    // stall comes just after the stage can read 3 MB.
    while (body.size() < 6 * 1024 * 1024)
        body += "#EXTINF:-1 group-title=\"News\",Channel\nhttp://127.0.0.1:9/live/channel.ts\n";
    FakeHttpServer::Route slow;
    slow.body = body;
    // A chunked answer announces no total length, so the stage can only tell how much has arrived.
    slow.chunkedTransfer = true;
    // With the second half held back the add stays under way, and the checks below do not race
    // against its end.
    slow.stallAfter = std::size_t(body.size() / 2);
    server.route("/big.m3u", slow);
    ASSERT_TRUE(click(QStringLiteral("welcome-get-started")));
    ASSERT_TRUE(click(QStringLiteral("source-type-1")));
    ASSERT_TRUE(type(QStringLiteral("source-playlist-url"), server.url(QStringLiteral("/big.m3u")).toString()));
    ASSERT_TRUE(click(QStringLiteral("source-submit")));
    // The half that arrived: 3 MiB and a few bytes.
    ASSERT_TRUE(test::waitUntil([&] {
        return textOf(QStringLiteral("source-progress-stage")) == QStringLiteral("3 MB downloaded");
    })) << textOf(QStringLiteral("source-progress-stage")).toStdString();
    // The type, the file button and the language chip wait; the fields stay editable.
    EXPECT_FALSE(item(QStringLiteral("source-type"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("source-choose-file"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("language-chip"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("source-name-input"))->isEnabled());
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-add-progress"));

    ASSERT_TRUE(click(QStringLiteral("source-add-cancel")));
    // Stopped only after the cancel: a connection broken earlier could end the add with an error
    // of its own.
    server.stop();
    ASSERT_TRUE(test::waitUntil([&] { return !sources().busy() && !item(QStringLiteral("source-add-cancel")); }));
    // A card that should not appear can only be ruled out after giving it time to show up.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(item(QStringLiteral("source-error-card")), nullptr);
    EXPECT_TRUE(sources().profiles().isEmpty());
    EXPECT_FALSE(shellShown());
}

TEST_F(SourceAddProgress, AMissingPlaylistShowsTheErrorCardWithItsTechnicalDetails) {
    FakeHttpServer server;
    server.route("/gone.m3u", 404, "not here");
    ASSERT_TRUE(click(QStringLiteral("welcome-get-started")));
    ASSERT_TRUE(click(QStringLiteral("source-type-1")));
    ASSERT_TRUE(type(QStringLiteral("source-playlist-url"), server.url(QStringLiteral("/gone.m3u")).toString()));
    screen.key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-error-card")) != nullptr; }));
    // Compared with the state's own message, not with a fixed wording, so the case holds whatever
    // text the failure gets.
    EXPECT_EQ(textOf(QStringLiteral("source-error-text")), state()->errorText());
    // The lookup finds visible items only, so this holds whether the closed details are hidden or
    // not created.
    EXPECT_EQ(item(QStringLiteral("source-error-details")), nullptr);
    ASSERT_TRUE(click(QStringLiteral("source-error-details-toggle")));
    ASSERT_TRUE(test::waitUntil([&] { return item(QStringLiteral("source-error-details")) != nullptr; }));
    EXPECT_FALSE(textOf(QStringLiteral("source-error-details")).isEmpty());
    ASSERT_TRUE(screen.waitForFrames(2));
    screen.screenshot(QStringLiteral("source-error-card-details"));

    // Try again repeats the add: now the playlist is there.
    server.route("/gone.m3u", 200, "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n");
    // Nothing is typed again, so the retry has to reuse the address in the form. The route is
    // replaced before the click, or the same 404 would come back.
    ASSERT_TRUE(click(QStringLiteral("source-error-retry")));
    ASSERT_TRUE(test::waitUntil([&] { return shellShown(); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace oxlen::onboarding_views
