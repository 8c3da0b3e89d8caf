/*
 * Checks how the application state announces changes. A notification raises the total count and
 * the version of each domain it names, runs the hook given at construction, then signals those
 * domains and finally the general change. Setters stay outside this path: they store a value, and
 * listeners hear of it only through a separate notify().
 */
#include "core/services/app/app_state.h"

#include "support/heard_state_signals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oxlen;

namespace {

using Heard = test::HeardStateSignals;

TEST(AppState, ANotificationTellsTheDomainsItNamesThenChangedAndRaisesTheirVersions) {
    std::vector<qint64> countsSeenByTheHook;
    // The hook needs the state it is passed to, so it reaches it through this pointer, which must
    // be set before the first notification.
    AppState* self = nullptr;
    AppState state([&] { countsSeenByTheHook.push_back(self->changeCount()); });
    self = &state;
    Heard heard(state);

    state.notify(AppDomain::settings | AppDomain::source);
    // Signals follow a fixed domain order, not the order of the flags: settings is named first
    // here but source is heard first.
    EXPECT_EQ(heard.names, (std::vector<std::string>{"source", "settings", "changed"}));
    EXPECT_EQ(state.changeCount(), 1);
    EXPECT_EQ(countsSeenByTheHook, std::vector<qint64>{1});  // raised, then the hook, then the listeners
    EXPECT_EQ(state.sourceVersion(), 1);
    EXPECT_EQ(state.settingsVersion(), 1);
    for (qint64 other : {state.catalogVersion(), state.watchStateVersion(), state.listsVersion(), state.layoutVersion(),
                         state.downloadsVersion(), state.operationVersion()})
        EXPECT_EQ(other, 0);

    heard.names.clear();
    state.notify(AppDomain::catalog);
    EXPECT_EQ(heard.names, (std::vector<std::string>{"catalog", "changed"}));
    EXPECT_EQ(state.changeCount(), 2);
    EXPECT_EQ(state.version(AppDomain::catalog), 1);
    EXPECT_EQ(state.sourceVersion(), 1);
}

TEST(AppState, ANotificationWithoutADomainCountsForEveryOneAndAClosedStateTellsNothing) {
    AppState state({});
    Heard heard(state);
    // The base class call carries no domain, so all eight versions rise, while the total count
    // rises by just one.
    static_cast<ChangeNotifier&>(state).notifyListeners();
    EXPECT_EQ(heard.names, (std::vector<std::string>{"source", "catalog", "watchState", "lists", "layout", "downloads",
                                                     "settings", "operation", "changed"}));
    EXPECT_EQ(state.operationVersion(), 1);

    heard.names.clear();
    state.close();
    state.notify(AppState::kAllDomains);
    EXPECT_TRUE(heard.names.empty());
    // The count is still the 1 from before closing, so a closed state skips the counting as well
    // as the signals.
    EXPECT_EQ(state.changeCount(), 1);
}

TEST(AppState, SettersChangeTheValueAndTellNobody) {
    AppState state({});
    Heard heard(state);
    state.setLoading(true);
    state.setCatalogError(CatalogLoadError::timeout);
    state.setInitialized(true);
    state.setSourceOperationCount(2);
    EXPECT_TRUE(state.isLoading());
    EXPECT_EQ(state.catalogError(), CatalogLoadError::timeout);
    EXPECT_TRUE(state.initialized());
    EXPECT_EQ(state.sourceOperationCount(), 2);
    EXPECT_TRUE(heard.names.empty());
    EXPECT_EQ(state.changeCount(), 0);
}

}  // namespace
