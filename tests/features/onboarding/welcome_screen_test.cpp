// The welcome screen's state: "Try the demo" with its failure and "Try again", what is refused
// while a source operation runs, and the pop guard at the root and inside the shell.
#include "welcome_state_fixture.h"

#include "support/demo_host.h"
#include "support/fake_http_server.h"
#include "support/qstring_printer.h"

namespace oxlen::onboarding {
namespace {

using WelcomeScreenFlow = WelcomeStateFixture;
using test::FakeHttpServer;

// Runs the demo twice against an address that can't answer. The second run comes from the retry
// and must repeat the action, not submit whatever the form holds by then.
TEST_F(WelcomeScreenFlow, TryTheDemoFillsTheFormAndAFailureLeavesTheCardWhoseTryAgainRepeatsTheDemo) {
    // A demo host that answers nothing.
    test::ScopedDemoHost demo(QStringLiteral("127.0.0.1:1"));
    WelcomeScreenState& state = make(false);
    EXPECT_FALSE(state.formVisible());
    EXPECT_TRUE(state.demoOffered());
    state.tryDemo();
    EXPECT_TRUE(state.formVisible());
    EXPECT_EQ(state.typeIndex(), 1);
    EXPECT_EQ(state.name(), QStringLiteral("Oxlen Demo"));
    EXPECT_EQ(state.playlistUrl(), QStringLiteral("https://127.0.0.1:1/oxlen-demo.m3u"));
    // True right after tryDemo(), which fills the form and starts the add in one step.
    EXPECT_TRUE(state.adding());
    // Waits for a finished failure, once for each attempt. The controller's delays run on manual
    // time, so they are fired on every poll or the retries would never end.
    const auto failed = [&] {
        return test::waitUntil([&] {
            timers.firePause();
            return !state.errorText().isEmpty() && !state.busy();
        });
    };
    ASSERT_TRUE(failed());
    EXPECT_TRUE(state.formVisible());
    EXPECT_FALSE(state.adding());
    const int attempt = state.attempt();
    // A changed address that the retry must ignore; without it a plain resubmit of the form would
    // pass too.
    state.setPlaylistUrl(QStringLiteral("https://elsewhere.example/list.m3u"));
    state.retryLastAction();
    // The demo again, with its own address.
    EXPECT_EQ(state.attempt(), attempt + 1);
    EXPECT_EQ(state.playlistUrl(), QStringLiteral("https://127.0.0.1:1/oxlen-demo.m3u"));
    ASSERT_TRUE(failed());
    // Neither failed attempt left a source behind.
    EXPECT_TRUE(sources().profiles().isEmpty());
}

TEST_F(WelcomeScreenFlow, WhileAnAddRunsTheDemoTheTypeAndTheLanguageSheetAreRefusedAndTheFieldsStayEditable) {
    test::ScopedDemoHost demo(QStringLiteral("demo.oxlen.test"));
    FakeHttpServer server;
    FakeHttpServer::Route held;
    // The server takes the request but holds back its headers, which keeps the add running for as
    // long as the test needs.
    held.stallHeaders = true;
    server.route("/list.m3u", held);
    WelcomeScreenState& state = make(true);
    state.selectType(1);
    state.setPlaylistUrl(server.url(QStringLiteral("/list.m3u")).toString());
    state.submit();
    ASSERT_TRUE(test::waitUntil([&] { return state.busy(); }));
    // The attempt counter rises with each started add, so an unchanged value shows that neither
    // the demo nor the second submit began one.
    const int attempt = state.attempt();
    state.tryDemo();
    state.selectType(0);
    state.openLanguagePicker();
    state.submit();
    EXPECT_EQ(state.attempt(), attempt);
    EXPECT_EQ(state.typeIndex(), 1);
    EXPECT_FALSE(state.languagePickerOpen());
    state.setName(QStringLiteral("Typed meanwhile"));
    EXPECT_EQ(state.name(), QStringLiteral("Typed meanwhile"));
    ASSERT_TRUE(state.cancelOwnAdd());
    // The server is a local and goes before the fixture's controller, so the test waits for the
    // add to end before it returns.
    server.stop();
    ASSERT_TRUE(settles());
}

// popRequested() returns true when the screen may go. On the root form it returns false and goes
// back to the welcome content instead, cancelling a running add on the way.
TEST_F(WelcomeScreenFlow, ThePopGuardOnTheRootFormCancelsTheOwnAddFirstThenShowsTheWelcomeContent) {
    WelcomeScreenState& state = make(false);
    // The welcome content may always go.
    EXPECT_TRUE(state.popRequested());
    state.showForm();
    EXPECT_FALSE(state.popRequested());
    EXPECT_FALSE(state.formVisible());

    FakeHttpServer server;
    FakeHttpServer::Route held;
    held.stallHeaders = true;
    server.route("/list.m3u", held);
    state.showForm();
    state.selectType(1);
    state.setPlaylistUrl(server.url(QStringLiteral("/list.m3u")).toString());
    state.submit();
    ASSERT_TRUE(test::waitUntil([&] { return state.canCancelOwnAdd(); }));
    EXPECT_FALSE(state.popRequested());
    EXPECT_FALSE(state.formVisible());
    // Already false while the controller may still be winding down, which is why settles()
    // follows.
    EXPECT_FALSE(state.adding());
    server.stop();
    ASSERT_TRUE(settles());
    // A cancelled add is no failure, so it leaves no message and no source.
    EXPECT_EQ(state.errorText(), QString());
    EXPECT_TRUE(sources().profiles().isEmpty());

    // Inside the shell the sub page always goes, and always shows the form.
    WelcomeScreenState& embedded = make(false);
    // Set after make() has completed the state, so the form has to appear through this change,
    // although the state was made without it.
    embedded.setEmbedded(true);
    EXPECT_TRUE(embedded.formVisible());
    EXPECT_TRUE(embedded.popRequested());
}

}  // namespace
}  // namespace oxlen::onboarding
