#include "core/models/app_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

PlaylistProfile profile(const char* id) {
    PlaylistProfile p;
    p.id = QString::fromUtf8(id);
    return p;
}

TEST(AppSession, TokensFollowTheProfileAndItsGeneration) {
    AppSession session;
    const OwnershipToken none = session.createOwnershipToken();
    EXPECT_EQ(none.profileId, QString());
    EXPECT_TRUE(session.validateOwnershipToken(none));

    session.setProfile(profile("a"));
    EXPECT_FALSE(session.validateOwnershipToken(none));  // another profile
    session.setProfile(std::nullopt);
    EXPECT_TRUE(session.validateOwnershipToken(none));  // still valid until the first bump
    session.bumpProfile();
    EXPECT_FALSE(session.validateOwnershipToken(none));

    session.setProfile(profile("a"));
    const OwnershipToken onA = session.createOwnershipToken();
    session.setProfile(profile("b"));
    session.bumpProfile();
    session.setProfile(profile("a"));
    session.bumpProfile();
    EXPECT_FALSE(session.validateOwnershipToken(onA));  // switched away and back: same id, new generation
    EXPECT_TRUE(session.validateOwnershipToken(session.createOwnershipToken()));
}

TEST(AppSession, RefreshCancelSignals) {
    AppSession session;
    session.cancelInFlightRefresh();  // nothing running: nothing happens
    const CancelToken first = session.startRefreshCancel();
    const CancelToken second = session.startRefreshCancel();  // replaces, does not fire
    EXPECT_FALSE(first.isCancelled());
    session.releaseRefreshCancel(first);  // not the current one
    ASSERT_TRUE(session.refreshCancel().has_value());
    EXPECT_EQ(session.beginBusyOperation(), 1);
    EXPECT_TRUE(second.isCancelled());
    EXPECT_FALSE(session.refreshCancel().has_value());

    const CancelToken third = session.startRefreshCancel();
    session.releaseRefreshCancel(third);
    EXPECT_FALSE(session.refreshCancel().has_value());
    session.beginBusyOperation();
    EXPECT_FALSE(third.isCancelled());
    EXPECT_EQ(session.busyOperationGeneration(), 2);
}

TEST(AppSession, NothingCommitsDuringAReset) {
    AppSession session;
    int ran = 0;
    auto action = [&] { return ++ran > 0; };
    EXPECT_TRUE(session.canCommit(action));
    EXPECT_EQ(session.enterReset(), 0);
    EXPECT_EQ(session.enterReset(), 1);
    EXPECT_FALSE(session.canCommit(action));
    EXPECT_EQ(session.exitReset(), 2);
    EXPECT_FALSE(session.canCommit(action));
    EXPECT_EQ(session.exitReset(), 1);
    EXPECT_TRUE(session.canCommit(action));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(session.canCommit([] { return false; }));
}

}  // namespace
