// The source card's status over the application's real state and session: the first rule that
// applies, in the language in effect, told only when the state or the label changes.
#include "features/shell/source_status_view_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "l10n/app_texts.h"

#include "support/manual_time.h"
#include "support/qstring_printer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace oxlen {
namespace {

using Health = SourceStatusViewModel::Health;
using namespace std::chrono_literals;

// Checks how the account's status and expiry date, the loading flag and the catalog error become
// one health and one label. The rules apply in a fixed order: a banned or disabled account, an
// expired one, loading, a catalog error, and otherwise connected. Tests change the session, state
// or clock first and then call notify, which makes an existing view-model work its status out
// again. A change of language reaches it without notify. The clock is manual, so expiry can be
// tested to the second.
class SourceStatusViewModelTest : public ::testing::Test {
protected:
    // Replaces the whole profile, so a call without `expires` also clears an earlier date. It
    // tells nobody: a test with a live view-model has to call notify afterwards.
    void setProfile(const QString& status, std::optional<QDateTime> expires = std::nullopt) {
        PlaylistProfile profile;
        profile.id = QStringLiteral("p1");
        profile.name = QStringLiteral("Home");
        profile.type = PlaylistType::xtream;
        profile.status = status;
        profile.expDate = expires;
        session.setProfile(profile);
    }

    // The view-models are locals of the tests, so they are gone before the state, session, texts
    // and clock they were given.
    AppState state{[] {}};
    AppSession session;
    AppTexts texts{AppLanguage::en};
    test::ManualClock clock;
};

TEST_F(SourceStatusViewModelTest, TheFirstRuleThatAppliesGivesHealthAndLabel) {
    // The manual clock stands still during the table, so this is the very time the view-model
    // compares with, and the case of an expiry equal to now is exact.
    const QDateTime now = clock.now();
    struct Case {
        const char* what;
        // Without a value the session has no profile at all, which is not the same as a profile
        // with a blank status.
        std::optional<QString> status;  // none: no active source
        std::optional<QDateTime> expires;
        bool loading;
        bool catalogFailed;
        Health health;
        const char* label;
    };
    // Several rows also meet the conditions of later rules, to show which one wins: the banned
    // account is loading and has a catalog error, yet reads "Inactive". Expiry includes its own
    // moment: now and now - 1 s are expired, now + 1 s is not.
    const Case cases[] = {
        {"banned in any case wins over loading", QStringLiteral("BaNnEd"), std::nullopt, true, true, Health::Problem,
         "Inactive"},
        {"disabled", QStringLiteral("Disabled"), now.addDays(30), false, false, Health::Problem, "Inactive"},
        {"expired by its status", QStringLiteral("Expired"), now.addDays(30), true, false, Health::Problem, "Expired"},
        {"an expiry date equal to now", QStringLiteral("Active"), now, true, false, Health::Problem, "Expired"},
        {"an expiry date in the past", QString(), now.addSecs(-1), false, true, Health::Problem, "Expired"},
        {"a later expiry date while loading", QStringLiteral("Active"), now.addSecs(1), true, true, Health::Loading,
         "Refreshing…"},
        {"loaded without error", QStringLiteral("Active"), std::nullopt, false, false, Health::Ok, "Connected"},
        {"loaded with an error", QStringLiteral("Active"), std::nullopt, false, true, Health::Problem,
         "Connection problem"},
        {"no source and no error", std::nullopt, std::nullopt, false, false, Health::Ok, "Connected"},
        {"no source while loading", std::nullopt, std::nullopt, true, false, Health::Loading, "Refreshing…"},
    };
    // Lives through all the rows, so it meets each one as a change from the row before, while
    // `made` below starts from the finished state.
    SourceStatusViewModel following(state, session, texts, clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first, or a row without a source would keep the profile of the row before.
        session.setProfile(std::nullopt);
        if (c.status) setProfile(*c.status, c.expires);
        state.setLoading(c.loading);
        state.setCatalogError(c.catalogFailed ? std::optional(CatalogLoadError::network) : std::nullopt);
        // Both domains are named because a row can change the profile as well as the loading flag
        // and the error.
        state.notify(AppDomain::source | AppDomain::catalog);
        // Both a view-model made now and one that follows the change read the same.
        SourceStatusViewModel made(state, session, texts, clock);
        EXPECT_EQ(made.health(), c.health);
        EXPECT_EQ(made.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(following.health(), c.health);
        EXPECT_EQ(following.label(), QString::fromUtf8(c.label));
    }
}

TEST_F(SourceStatusViewModelTest, TellsOnlyWhenHealthOrLabelChanges) {
    setProfile(QStringLiteral("Active"));
    state.setLoading(true);
    // Made while loading is already set, so Loading is its starting value and the spies begin at
    // zero.
    SourceStatusViewModel model(state, session, texts, clock);
    QSignalSpy health(&model, &SourceStatusViewModel::healthChanged);
    QSignalSpy label(&model, &SourceStatusViewModel::labelChanged);
    ASSERT_EQ(model.health(), Health::Loading);

    // Notifications that leave the status as it is wake nobody.
    state.notify(AppDomain::watchState);
    state.notify(AppDomain::catalog);
    EXPECT_EQ(health.count(), 0);
    EXPECT_EQ(label.count(), 0);

    state.setLoading(false);
    state.notify(AppDomain::catalog);
    EXPECT_EQ(model.health(), Health::Ok);
    EXPECT_EQ(health.count(), 1);
    EXPECT_EQ(label.count(), 1);

    // Expired and then inactive: still a problem, another label.
    setProfile(QStringLiteral("expired"));
    // Told after each of the two profiles; a single notify at the end would skip "Expired" and
    // leave the label count one short.
    state.notify(AppDomain::source);
    setProfile(QStringLiteral("banned"));
    state.notify(AppDomain::source);
    EXPECT_EQ(model.label(), QStringLiteral("Inactive"));
    // Health went from Loading to Ok to Problem, two changes. The label went from "Refreshing…" to
    // "Connected", "Expired" and "Inactive", three changes.
    EXPECT_EQ(health.count(), 2);
    EXPECT_EQ(label.count(), 3);

    // A catalog error under an inactive account changes nothing that shows.
    state.setCatalogError(CatalogLoadError::auth);
    state.notify(AppDomain::catalog);
    EXPECT_EQ(health.count(), 2);
    EXPECT_EQ(label.count(), 3);
}

TEST_F(SourceStatusViewModelTest, TheLabelFollowsTheLanguage) {
    // With no profile and no loading, the error alone decides, so health is Problem from the start
    // and stays so in any language.
    state.setCatalogError(CatalogLoadError::timeout);
    SourceStatusViewModel model(state, session, texts, clock);
    QSignalSpy health(&model, &SourceStatusViewModel::healthChanged);
    QSignalSpy label(&model, &SourceStatusViewModel::labelChanged);

    ASSERT_TRUE(texts.setLanguage(QStringLiteral("de")));
    EXPECT_EQ(model.label(), QStringLiteral("Verbindungsproblem"));
    ASSERT_TRUE(texts.setLanguage(QStringLiteral("tr")));
    EXPECT_EQ(model.label(), QStringLiteral("Bağlantı sorunu"));
    // One label change for each switch of language, with no notify in between.
    EXPECT_EQ(label.count(), 2);
    EXPECT_EQ(health.count(), 0);
}

TEST_F(SourceStatusViewModelTest, AnExpiryDateThatPassesShowsAtTheNextNotification) {
    setProfile(QStringLiteral("Active"), clock.now().addSecs(60));
    SourceStatusViewModel model(state, session, texts, clock);
    ASSERT_EQ(model.label(), QStringLiteral("Connected"));

    // Brings the clock exactly to the expiry date, which already counts as expired.
    clock.advance(60s);
    // Downloads have no part in the status, yet this notification is enough for the date to be
    // compared with the clock again.
    state.notify(AppDomain::downloads);
    EXPECT_EQ(model.health(), Health::Problem);
    EXPECT_EQ(model.label(), QStringLiteral("Expired"));
}

}  // namespace
}  // namespace oxlen
