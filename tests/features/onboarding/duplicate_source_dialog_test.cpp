// An add that meets an equal saved source: the question with its choices, adding anyway,
// switching (and the refusals of a switch), and a question closed without a choice.
#include "welcome_state_fixture.h"

#include "features/onboarding/source_duplicate_resolution.h"
#include "l10n/app_localizations.h"

#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"

#include <stdexcept>

namespace oxlen::onboarding {
namespace {

class DuplicateSourceDialogXtream : public WelcomeStateFixture {
protected:
    void SetUp() override {
        xtream.useCatalogFixtures();
        xtream.setCredentials("viewer", "first");
        test::await(sources().addXtream(QStringLiteral("Saved"), xtream.server(), QStringLiteral("viewer"),
                                        QStringLiteral("first")),
                    std::chrono::seconds(30));
        ASSERT_TRUE(sources().session().profile());
        savedId = sources().session().profile()->id;
    }
    WelcomeScreenState& submitted(const QString& password) {
        WelcomeScreenState& state = make();
        state.setServer(xtream.server());
        state.setUsername(QStringLiteral("viewer"));
        state.setPassword(password);
        state.submit();
        return state;
    }

    test::FakeXtreamServer xtream;
    QString savedId;
};

TEST_F(DuplicateSourceDialogXtream, TheSamePasswordOffersOnlyCancelAndSwitchAndCancelChangesNothing) {
    WelcomeScreenState& state = submitted(QStringLiteral("first"));
    ASSERT_TRUE(test::waitUntil([&] { return state.duplicateOpen(); }));
    EXPECT_FALSE(state.duplicatePasswordDiffers());
    // "Add as a new source" is not offered: asked for anyway, it is a cancel.
    state.chooseDuplicate(WelcomeScreenState::AddAnyway);
    EXPECT_FALSE(state.duplicateOpen());
    ASSERT_TRUE(settles());
    EXPECT_EQ(sources().profiles().size(), 1);
    EXPECT_EQ(closed(), 0);
    EXPECT_EQ(state.errorText(), QString());
    EXPECT_EQ(toast(), QString());
}

TEST_F(DuplicateSourceDialogXtream, AnotherPasswordAddsASecondSourceOnAddAnywayAndKeepsTheSavedPassword) {
    WelcomeScreenState& state = submitted(QStringLiteral("second"));
    ASSERT_TRUE(test::waitUntil([&] { return state.duplicateOpen(); }));
    EXPECT_TRUE(state.duplicatePasswordDiffers());
    xtream.setCredentials("viewer", "second");
    state.chooseDuplicate(WelcomeScreenState::AddAnyway);
    ASSERT_TRUE(test::waitUntil([&] { return closed() == 1; }, std::chrono::seconds(30)))
        << state.errorText().toStdString();
    EXPECT_EQ(sources().profiles().size(), 2);
    EXPECT_NE(sources().session().profile()->id, savedId);
    EXPECT_EQ(test::await(sources().getCredentials(savedId)).password, QStringLiteral("first"));
}

TEST_F(DuplicateSourceDialogXtream, SwitchingToTheActiveSourceDismissesTheFormWithoutAToast) {
    WelcomeScreenState& state = submitted(QStringLiteral("first"));
    ASSERT_TRUE(test::waitUntil([&] { return state.duplicateOpen(); }));
    state.chooseDuplicate(WelcomeScreenState::SwitchTo);
    ASSERT_TRUE(test::waitUntil([&] { return closed() == 1; }));
    ASSERT_TRUE(settles());
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(sources().profiles().size(), 1);
}

TEST_F(DuplicateSourceDialogXtream, AScreenThatGoesWhileTheQuestionIsOpenAddsNothing) {
    WelcomeScreenState& state = submitted(QStringLiteral("second"));
    ASSERT_TRUE(test::waitUntil([&] { return state.duplicateOpen(); }));
    states.clear();
    test::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(sources().busy());
    EXPECT_EQ(sources().profiles().size(), 1);
    EXPECT_EQ(toast(), QString());
}

// The resolver alone, with a scripted add, question and switch.
struct Script {
    int adds = 0;
    QList<bool> allowed;
    bool duplicateFirst = true;
    std::optional<SourceDuplicateChoice> choice = SourceDuplicateChoice::switchTo;
    SourceSwitchResult switchResult = SourceSwitchResult::switched;
    bool mounted = true;
    bool failAnyway = false;
    QStringList toasts;
    QStringList switchedTo;
};

QFuture<bool> resolve(QObject& context, Script& s) {
    DuplicateResolution how;
    how.mounted = [&s] { return s.mounted; };
    how.ask = [&s](bool) { return readyFuture(*s.choice); };
    how.switchTo = [&s](const QString& id) {
        s.switchedTo << id;
        return readyFuture(s.switchResult);
    };
    how.showError = [&s](const QString& message) { s.toasts << message; };
    how.l10n = &appLocalizationsFor(AppLanguage::en);
    return addSourceResolvingDuplicate(
        &context,
        [&s](bool allowDuplicate) {
            ++s.adds;
            s.allowed << allowDuplicate;
            if (!allowDuplicate && s.duplicateFirst)
                return failedFuture<void>(std::make_exception_ptr(SourceAlreadyAddedException("saved-1", true)));
            if (allowDuplicate && s.failAnyway)
                return failedFuture<void>(std::make_exception_ptr(std::runtime_error("repeated add failed")));
            return doneFuture();
        },
        how);
}

TEST(DuplicateSourceDialogResolver, EachChoiceAndSwitchResultAnswersAsTheDialogPromises) {
    using R = SourceSwitchResult;
    using C = SourceDuplicateChoice;
    struct Case {
        const char* name;
        C choice;
        R result;
        bool answer;
        const char* toast;
    };
    const Case cases[] = {
        {"switched", C::switchTo, R::switched, true, nullptr},
        {"already active", C::switchTo, R::alreadyActive, true, nullptr},
        {"downloads", C::switchTo, R::downloadsActive, false,
         "You can switch once the download finishes or is paused."},
        {"busy", C::switchTo, R::busy, false, "Another source operation is in progress. Try again shortly."},
        {"failed", C::switchTo, R::failed, false,
         "The operation could not be completed. Check your details and try again."},
        {"not found", C::switchTo, R::notFound, false,
         "The operation could not be completed. Check your details and try again."},
        {"cancel", C::cancel, R::switched, false, nullptr},
        {"add anyway", C::addAnyway, R::switched, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject context;
        Script s;
        s.choice = c.choice;
        s.switchResult = c.result;
        EXPECT_EQ(test::await(resolve(context, s)), c.answer);
        EXPECT_EQ(s.toasts, c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList{});
        EXPECT_EQ(s.switchedTo, c.choice == C::switchTo ? QStringList{QStringLiteral("saved-1")} : QStringList{});
        EXPECT_EQ(s.allowed, c.choice == C::addAnyway ? (QList<bool>{false, true}) : QList<bool>{false});
    }
}

TEST(DuplicateSourceDialogResolver, NoQuestionWithoutADuplicateOrAScreenAndOtherFailuresArePassedOn) {
    QObject context;
    Script plain;
    plain.duplicateFirst = false;
    EXPECT_TRUE(test::await(resolve(context, plain)));
    EXPECT_EQ(plain.adds, 1);

    Script gone;
    gone.mounted = false;
    EXPECT_FALSE(test::await(resolve(context, gone)));
    EXPECT_TRUE(gone.switchedTo.isEmpty());

    Script refused;
    refused.choice = SourceDuplicateChoice::addAnyway;
    refused.failAnyway = true;
    EXPECT_EQ(test::errorText(resolve(context, refused)), QStringLiteral("repeated add failed"));

    // A refused switch shows its toast only while the screen is there.
    Script late;
    late.switchResult = SourceSwitchResult::busy;
    QFuture<bool> answer = resolve(context, late);
    late.mounted = false;
    EXPECT_FALSE(test::await(answer));
    EXPECT_EQ(late.switchedTo.size(), 0);
    EXPECT_TRUE(late.toasts.isEmpty());
}

}  // namespace
}  // namespace oxlen::onboarding
