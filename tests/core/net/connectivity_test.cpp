/*
 * Checks how sets of connection kinds are judged offline or unmetered, and how a watcher calls
 * back once when a lost connection returns. Most tests use a scripted provider whose current
 * kinds, failures and changes are set by hand; one asks the real Qt provider. Checks are
 * asynchronous, so the tests wait for the future or for the watcher to finish starting before they
 * look at results.
 */
#include "core/net/connectivity.h"
#include "core/util/async.h"
#include "support/futures.h"
#include "support/scripted_connectivity.h"

#include <QNetworkInformation>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace oxlen;
using K = ConnectionKind;

namespace {

using test::ScriptedConnectivity;

// The context object lives until the awaited answer has arrived.
bool offline(ScriptedConnectivity& c) {
    QObject context;
    auto f = isDeviceOffline(c, &context);
    return test::await(f);
}

TEST(Connectivity, OfflineAndUnmeteredTests) {
    ScriptedConnectivity c;
    c.current = {};
    const struct {
        ConnectionKinds kinds;
        bool offline;
        bool unmetered;
    } cases[] = {
        {{}, false, false},           {{K::none}, true, false},    {{K::none, K::wifi}, false, true},
        {{K::ethernet}, false, true}, {{K::mobile}, false, false}, {{K::mobile, K::wifi}, false, true},
    };
    for (const auto& row : cases) {
        c.current = row.kinds;
        EXPECT_EQ(offline(c), row.offline);
        EXPECT_EQ(isUnmeteredConnection(row.kinds), row.unmetered);
        auto wifi = c.isWiFi();
        // isWiFi follows the unmetered column, so it is also true for ethernet alone.
        EXPECT_EQ(test::await(wifi), row.unmetered);
    }
    // A failed check counts as not offline.
    c.failChecks = true;
    EXPECT_FALSE(offline(c));
}

TEST(Connectivity, RealProviderAnswersOrFailsCleanly) {
    QtConnectivityProvider provider;
    auto check = provider.checkConnectivity();
    ASSERT_TRUE(test::waitFor(check));
    if (provider.backendName().isEmpty()) {
        // Without a backend the future still finishes, and its stored exception is thrown again by
        // result().
        EXPECT_THROW(check.result(), std::runtime_error);
    } else {
        const ConnectionKinds kinds = check.result();  // whatever this machine has
        EXPECT_LE(kinds.size(), 1);
        std::printf("connectivity backend %s, %lld kinds\n", qPrintable(provider.backendName()),
                    static_cast<long long>(kinds.size()));
    }
}

// Gives each test a scripted provider, a reconnect counter and a watcher that is not armed yet.
class ReconnectWatcherTest : public ::testing::Test {
protected:
    ReconnectWatcherTest() { connectivity.current = {}; }

    ScriptedConnectivity connectivity;
    QObject context;
    int reconnects = 0;
    // Declared last because it is built from the members above and must be destroyed before them.
    oxlen::ReconnectWatcher watcher{connectivity, [this] { ++reconnects; }, &context};

    // Arming begins a check that ends later; a change sent before it settles could arrive before
    // the watcher is listening.
    void armAndSettle() {
        watcher.arm();
        test::waitUntil([&] { return !watcher.isStarting(); });
    }
};

TEST_F(ReconnectWatcherTest, OfflineThenWifiReconnectsOnceAndEnds) {
    connectivity.current = {K::none};
    armAndSettle();
    ASSERT_TRUE(watcher.isWatching());
    connectivity.change({K::wifi});
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(connectivity.listening(), 0);
    // The watch ended with the first reconnect, so a second drop and return must leave the count
    // at 1.
    connectivity.change({K::none});
    connectivity.change({K::wifi});
    EXPECT_EQ(reconnects, 1);

    armAndSettle();  // a later failure arms a new watch
    EXPECT_TRUE(watcher.isWatching());
}

// A move from wifi to ethernet is no drop. Here none together with wifi counts as offline,
// although isDeviceOffline answers false for that set.
TEST_F(ReconnectWatcherTest, ArmedOnlineWaitsForADropAndReturn) {
    connectivity.current = {K::wifi};
    armAndSettle();
    connectivity.change({K::ethernet});
    EXPECT_EQ(reconnects, 0);
    connectivity.change({K::none, K::wifi});  // holding none counts as offline
    EXPECT_EQ(reconnects, 0);
    connectivity.change({K::wifi});
    EXPECT_EQ(reconnects, 1);
}

TEST_F(ReconnectWatcherTest, ManyFailuresMakeOneSubscription) {
    connectivity.current = {K::none};
    for (int i = 0; i < 50; ++i) watcher.arm();
    test::waitUntil([&] { return !watcher.isStarting(); });
    // The first 50 calls come while the check is running, these 50 while the watch is on; all 100
    // share one check and one subscription.
    for (int i = 0; i < 50; ++i) watcher.arm();
    EXPECT_EQ(connectivity.subscriptions, 1);
    EXPECT_EQ(connectivity.checks, 1);
}

// A failed check must not leave the watcher stuck in its starting state: nothing is subscribed,
// and the next arm works normally.
TEST_F(ReconnectWatcherTest, FailingCheckLeavesItUnarmed) {
    connectivity.failChecks = true;
    armAndSettle();
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(connectivity.subscriptions, 0);
    connectivity.failChecks = false;
    connectivity.current = {K::none};
    armAndSettle();
    EXPECT_TRUE(watcher.isWatching());
}

}  // namespace
