/*
 * Pins down when work started under one session state may still finish under another. Tokens and
 * stamps are taken, the session is then changed through its profile, busy operation or reset
 * depth, and the old values are checked again. Two counters matter throughout, the profile
 * generation and the busy operation generation, along with the active profile's id. A reset blocks
 * currency and commits without making the stamps themselves mismatch.
 */
#include "core/models/app_session.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// Sets the id alone, since that is the part of a profile these tests compare.
PlaylistProfile profile(const char* id) {
    PlaylistProfile p;
    p.id = QString::fromUtf8(id);
    return p;
}

TEST(AppSession, TokensFollowTheProfileAndItsGeneration) {
    AppSession session;
    const OwnershipToken none = session.createOwnershipToken();
    EXPECT_EQ(none.profileId, QString());
    // Having no profile is a state like another: the token carries an empty id and holds while
    // that stays so.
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
    // Releasing the replaced token must leave the second one installed, otherwise the next busy
    // operation would have nothing to cancel.
    ASSERT_TRUE(session.refreshCancel().has_value());
    // Starting a busy operation fires the current refresh token and removes it, then returns the
    // new generation.
    EXPECT_EQ(session.beginBusyOperation(), 1);
    EXPECT_TRUE(second.isCancelled());
    EXPECT_FALSE(session.refreshCancel().has_value());

    const CancelToken third = session.startRefreshCancel();
    session.releaseRefreshCancel(third);
    EXPECT_FALSE(session.refreshCancel().has_value());
    session.beginBusyOperation();
    // A released token is detached, so the busy operation that followed did not reach it.
    EXPECT_FALSE(third.isCancelled());
    EXPECT_EQ(session.busyOperationGeneration(), 2);
}

TEST(AppSession, NothingCommitsDuringAReset) {
    AppSession session;
    int ran = 0;
    // Counts its own runs, so the final total of 2 proves that the refused commits did not call
    // it.
    auto action = [&] { return ++ran > 0; };
    EXPECT_TRUE(session.canCommit(action));
    // Both calls return the depth before the change: entering gives 0 then 1, leaving gives 2 then
    // 1. Commits resume only at depth 0, so nested resets must be paired.
    EXPECT_EQ(session.enterReset(), 0);
    EXPECT_EQ(session.enterReset(), 1);
    EXPECT_FALSE(session.canCommit(action));
    EXPECT_EQ(session.exitReset(), 2);
    EXPECT_FALSE(session.canCommit(action));
    EXPECT_EQ(session.exitReset(), 1);
    EXPECT_TRUE(session.canCommit(action));
    EXPECT_EQ(ran, 2);
    // Outside a reset the answer is the action's own result.
    EXPECT_FALSE(session.canCommit([] { return false; }));
}

}  // namespace

namespace {

TEST(OperationStamp, EachPartItHoldsMakesItStale) {
    // What each change does to each kind of stamp taken on source "a": current after it, and
    // whether its parts still match (a reset stops every stamp from being current, nothing more).
    struct Change {
        const char* name;
        std::function<void(AppSession&)> apply;
        // Expected currency after the change for the four stamps below. The rows show what each
        // holds: both generations, those plus the id, the busy generation alone, and the profile
        // generation plus the id.
        bool both, withSource, operation, source;
    };
    const std::vector<Change> changes{
        {"a newer busy operation", [](AppSession& s) { s.beginBusyOperation(); }, false, false, false, true},
        {"a new profile generation", [](AppSession& s) { s.bumpProfile(); }, false, false, true, false},
        {"another source, same generation", [](AppSession& s) { s.setProfile(profile("b")); }, true, false, true,
         false},
        {"no source", [](AppSession& s) { s.setProfile(std::nullopt); }, true, false, true, false},
        {"a reset in progress", [](AppSession& s) { s.enterReset(); }, false, false, false, false},
    };
    for (const Change& k : changes) {
        SCOPED_TRACE(k.name);
        AppSession session;
        session.setProfile(profile("a"));
        // Moves both generations off their starting values before the stamps are taken, so a stamp
        // cannot match merely by holding defaults.
        session.bumpProfile();
        session.beginBusyOperation();
        const OperationStamp both = session.stamp();
        const OperationStamp withSource = session.stamp("a");
        const OperationStamp operation = session.operationStamp();
        const OperationStamp source = session.sourceStamp("a");
        for (const OperationStamp& s : {both, withSource, operation, source}) EXPECT_TRUE(session.isCurrent(s));
        // Built before the change and called after it, to show that it does not keep an early
        // answer.
        const std::function<bool()> test = session.currentTest(withSource);

        k.apply(session);
        EXPECT_EQ(session.isCurrent(both), k.both);
        EXPECT_EQ(session.isCurrent(withSource), k.withSource);
        EXPECT_EQ(session.isCurrent(operation), k.operation);
        EXPECT_EQ(session.isCurrent(source), k.source);
        EXPECT_EQ(test(), k.withSource);  // the kept test asks the session as it is now
        const bool reset = session.resetDepth() > 0;
        // The reset row expects nothing to be current, yet its parts are unchanged and must still
        // match; the added reset term covers that row.
        EXPECT_EQ(session.matches(both), k.both || reset);
        EXPECT_EQ(session.matches(withSource), k.withSource || reset);
    }
}

TEST(OperationStamp, AResetThatEndedLeavesOnlyStampsTakenAfterItsBumps) {
    AppSession session;
    session.setProfile(profile("a"));
    const OperationStamp before = session.stamp("a");
    // As the reset of all data runs: both generations move before the depth rises.
    session.bumpProfile();
    session.beginBusyOperation();
    session.enterReset();
    // Taken inside the reset but after both bumps, so it already carries the final generations. It
    // becomes current once the depth is back to 0, while the earlier stamp stays behind on both
    // counters.
    const OperationStamp during = session.stamp("a");
    EXPECT_FALSE(session.isCurrent(during));
    EXPECT_TRUE(session.matches(during));
    session.exitReset();
    EXPECT_FALSE(session.isCurrent(before));
    EXPECT_TRUE(session.isCurrent(during));
}

TEST(OperationStamp, ItsSourceIsTheActiveIdAndItsPartsNarrowIt) {
    AppSession session;
    session.setProfile(profile("a"));
    // Only the generations tell a switch away and back; the id alone is the active source's.
    const OperationStamp onA = session.stamp("a");
    session.setProfile(profile("b"));
    EXPECT_FALSE(session.isCurrent(onA));
    session.setProfile(profile("a"));
    // Without a bump, returning to the same id makes the old stamp current again.
    EXPECT_TRUE(session.isCurrent(onA));
    session.beginBusyOperation();
    EXPECT_FALSE(session.isCurrent(onA));
    // The source part has no busy generation and survives the new operation; the operation part
    // holds just that and does not.
    EXPECT_TRUE(session.isCurrent(onA.sourcePart()));
    EXPECT_FALSE(session.isCurrent(onA.operationPart()));
    // Narrowing a full stamp must equal taking the narrow one directly, so either may be kept and
    // compared.
    EXPECT_EQ(session.operationStamp(), session.stamp("a").operationPart());
    EXPECT_EQ(session.sourceStamp("a"), session.stamp("a").sourcePart());
}

}  // namespace
