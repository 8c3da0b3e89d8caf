// The add and edit form over the real controller: what a submit sends (the pasted link split,
// the MAC normalised, the default name), what edit mode loads and keeps, the field messages, and
// that no stored secret reaches the error card, a toast or a log.
#include "welcome_state_fixture.h"

#include "core/services/storage/source_credentials.h"

#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"

#include <QMutex>

namespace oxlen::onboarding {
namespace {

using SourceForm = WelcomeStateFixture;
using Field = WelcomeScreenState::Field;

// Every message logged while it lives.
class LogCapture {
public:
    // Qt takes a plain function pointer, so the handler is static. It doesn't pass messages on, so
    // nothing reaches the former handler until the destructor puts it back.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static like the handler, so a test can read the log without naming its capture object. The
    // lock is needed because Qt calls the handler on whichever thread logs.
    static QString text() {
        QMutexLocker lock(&mutex());
        return lines().join(u'\n');
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        QMutexLocker lock(&mutex());
        // The category goes in front, so a secret in either part is found. A null category becomes
        // an empty string, as fromUtf8 is then given "".
        lines().append(QString::fromUtf8(context.category ? context.category : "") + u' ' + message);
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    // Shared by every capture in the process and not cleared between them, so text() may also hold
    // lines of an earlier test. That suits checks that something is absent; a check that something
    // was logged could be met by an old line.
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous_ = nullptr;
};

// Submits the form twice with bad input, once as Xtream and once as a portal. Each submit replaces
// the whole list of messages, so the second one shows both what the portal fields report and that
// the Xtream messages are gone.
TEST_F(SourceForm, FieldsAreCheckedOnlyOnSubmitAndEachMessageNamesItsField) {
    WelcomeScreenState& state = make();
    // The list has a fixed length with an empty string for "no message", which is why it can be
    // indexed by Field before and after a submit.
    EXPECT_EQ(state.fieldErrors(), QStringList(WelcomeScreenState::kFieldCount, QString()));
    state.setServer(QStringLiteral("ftp://tv.example.com"));
    state.submit();
    // A copy taken at this moment. It doesn't follow the state and has to be read again after the
    // second submit.
    QStringList errors = state.fieldErrors();
    EXPECT_EQ(errors[Field::ServerField], QStringLiteral("Enter a valid server address."));
    EXPECT_EQ(errors[Field::UsernameField], QStringLiteral("Username is required"));
    EXPECT_EQ(errors[Field::PasswordField], QStringLiteral("Password is required"));
    // A blank name is no error when adding, because a default name takes its place.
    EXPECT_EQ(errors[Field::NameField], QString());
    // Checked without a wait: a refused form starts neither its own add nor an operation in the
    // controller.
    EXPECT_FALSE(state.adding());
    EXPECT_FALSE(sources().busy());

    // The portal form: a portal address without a scheme passes, a bad MAC is named.
    state.selectType(2);
    state.setPortal(QStringLiteral("portal.example.com:8080/c/"));
    // Three pairs instead of the six a MAC needs, so it is neither blank nor complete and gets the
    // format message, not the "required" one.
    state.setMac(QStringLiteral("00:1A:79"));
    state.submit();
    errors = state.fieldErrors();
    EXPECT_EQ(errors[Field::PortalField], QString());
    EXPECT_EQ(errors[Field::MacField], QStringLiteral("Enter a valid MAC address (e.g. 00:1A:79:12:34:56)."));
    // The Xtream fields' messages went with the type; their texts stayed.
    EXPECT_EQ(errors[Field::ServerField], QString());
    EXPECT_EQ(state.server(), QStringLiteral("ftp://tv.example.com"));
}

// The whole link goes into the server field while user and password stay blank. The submit has to
// split it before it checks the fields, or it would stop with "Username is required" as in the
// test above.
TEST_F(SourceForm, APastedXtreamLinkIsSplitBeforeTheChecksAndTheAccountIsAddedAsMyPlaylist) {
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    xtream.setCredentials("viewer", "s3cret");
    WelcomeScreenState& state = make();
    state.setServer(xtream.server() + QStringLiteral("/get.php?username=viewer&password=s3cret&type=m3u_plus"));
    state.submit();
    EXPECT_EQ(state.server(), xtream.server());
    EXPECT_EQ(state.username(), QStringLiteral("viewer"));
    EXPECT_EQ(state.password(), QStringLiteral("s3cret"));
    EXPECT_EQ(state.fieldErrors(), QStringList(WelcomeScreenState::kFieldCount, QString()));
    // closed() counts the closeRequested signals of the first state made. One signal means the add
    // has finished and the form asks to go.
    ASSERT_TRUE(test::waitUntil([&] { return closed() == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(sources().session().profile());
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("My Playlist"));
    EXPECT_EQ(sources().session().profile()->type, PlaylistType::xtream);
}

// Covers two values the user didn't type as stored: the MAC, rewritten in the field, and the name,
// taken from the language in use since it was left blank.
TEST_F(SourceForm, AMacTypedInLowerCaseWithDashesIsShownNormalisedAndTheTurkishDefaultNameIsStored) {
    test::FakeStalkerPortal portal;
    portal.setMac("00:1A:79:AB:CD:EF");
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    texts.setLanguage(QStringLiteral("tr"));
    WelcomeScreenState& state = make();
    state.selectType(2);
    state.setPortal(portal.portal(QStringLiteral("/stalker_portal/c/")));
    state.setMac(QStringLiteral("00-1a-79-ab-cd-ef"));
    state.submit();
    // The submit itself rewrites the field, so the new form is there before the portal has
    // answered: dashes become colons and letters upper case.
    EXPECT_EQ(state.mac(), QStringLiteral("00:1A:79:AB:CD:EF"));
    ASSERT_TRUE(test::waitUntil([&] { return closed() == 1; }, std::chrono::seconds(30)))
        << state.errorText().toStdString();
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("Yayın Listem"));
}

// The account is added through the controller, so the form under test does nothing but edit. The
// same form then saves twice, first with success and then against a stopped server.
TEST_F(SourceForm, EditingAnXtreamSourceLoadsTheUserKeepsTheBlankPasswordAndShowsNoSecretOnFailure) {
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    xtream.setCredentials("viewer", "Stored-Pa55");
    test::await(sources().addXtream(QStringLiteral("Living room"), xtream.server(), QStringLiteral("viewer"),
                                    QStringLiteral("Stored-Pa55")),
                std::chrono::seconds(30));
    // A copy, since the session's profile may change with the save, while the id and endpoint are
    // still needed afterwards.
    const PlaylistProfile saved = *sources().session().profile();

    // Installed after the add and before the form is made, so it covers the loading of the stored
    // details as well as both saves.
    LogCapture logs;
    WelcomeScreenState& state = make(true, saved.id);
    EXPECT_TRUE(state.editing());
    EXPECT_TRUE(state.formVisible());
    // Disabled from the first frame until the stored details are in.
    EXPECT_TRUE(state.loadingSecrets());
    EXPECT_EQ(state.name(), QStringLiteral("Living room"));
    EXPECT_EQ(state.server(), saved.endpoint);
    ASSERT_TRUE(test::waitUntil([&] { return !state.loadingSecrets(); }));
    EXPECT_FALSE(state.secretsLoadFailed());
    // The user name comes back into its field but the password doesn't. The blank password field
    // therefore means "keep the stored one", and the submit below must not report it as missing.
    EXPECT_EQ(state.username(), QStringLiteral("viewer"));
    EXPECT_EQ(state.password(), QString());
    // The type is fixed while editing.
    state.selectType(1);
    EXPECT_EQ(state.typeIndex(), 0);

    // A blank name keeps the old one, a blank password the stored one.
    state.setName(QStringLiteral("  "));
    state.submit();
    EXPECT_EQ(state.fieldErrors(), QStringList(WelcomeScreenState::kFieldCount, QString()));
    ASSERT_TRUE(test::waitUntil([&] { return closed() == 1; }, std::chrono::seconds(30)))
        << state.errorText().toStdString();
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("Living room"));
    // Read back from the controller, because the form can't show whether the stored password
    // survived or was overwritten with the blank one.
    EXPECT_EQ(test::await(sources().getCredentials(saved.id)).password, QStringLiteral("Stored-Pa55"));

    // A save that fails shows the readable sentence only.
    xtream.stop();
    // The state lives on in the fixture after its close request, so the same form can submit
    // again.
    state.setServer(saved.endpoint);
    state.submit();
    // The retries' delays pass on the manual clock.
    ASSERT_TRUE(test::waitUntil([&] {
        // Fired on every poll, not once, because each retry can set a new delay that nothing else
        // would let pass.
        timers.firePause();
        return !state.errorText().isEmpty();
    }));
    // The four places where text could surface: the error card, its details, the toast and the
    // log.
    for (const QString& shown : {state.errorText(), state.errorDetails(), toast(), LogCapture::text()}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("Stored-Pa55"))) << shown.toStdString();
    }
    // Still the one close from the first save; a failed save leaves the form open.
    EXPECT_EQ(closed(), 1);
}

// The portal counterpart of the test above: here the MAC is the secret. It must stay out of the
// form and the messages, yet still reach the portal.
TEST_F(SourceForm, EditingAPortalWithABlankMacKeepsTheStoredMacAndNeverShowsIt) {
    test::FakeStalkerPortal portal;
    portal.setMac("00:1A:79:5E:C7:3B");
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    const QString address = portal.portal(QStringLiteral("/stalker_portal/c/"));
    test::await(sources().addStb(QStringLiteral("Box"), address, QStringLiteral("00:1A:79:5E:C7:3B")),
                std::chrono::seconds(30));
    const QString id = sources().session().profile()->id;

    LogCapture logs;
    WelcomeScreenState& state = make(true, id);
    // Nobody chose a type here; it follows from the edited profile.
    EXPECT_EQ(state.typeIndex(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return !state.loadingSecrets(); }));
    // Compared with what the controller stores, not with the typed address, so the test doesn't
    // depend on how the address is kept.
    EXPECT_EQ(state.portal(), test::await(sources().getStbPortal(id)));
    EXPECT_EQ(state.mac(), QString());
    state.setName(QStringLiteral("Bedroom box"));
    state.submit();
    // A blank MAC is an error when adding, but passes here because a stored one exists.
    EXPECT_EQ(state.fieldErrors()[Field::MacField], QString());
    ASSERT_TRUE(test::waitUntil([&] { return closed() == 1; }, std::chrono::seconds(30)))
        << state.errorText().toStdString();
    EXPECT_EQ(sources().session().profile()->name, QStringLiteral("Bedroom box"));
    // The portal still sees the stored MAC.
    ASSERT_TRUE(portal.http().lastRequest());
    // The MAC travels in the Cookie header as mac=…, and find() gives npos when it is absent. A
    // save that had sent the blank field would fail here.
    EXPECT_NE(portal.http().lastRequest()->header("Cookie").find("mac=00:1A:79:5E:C7:3B"), std::string::npos)
        << portal.http().lastRequest()->header("Cookie");
    // Only the last three pairs are searched, so a MAC shown in part is caught too. The first
    // three also stand in the example of the field message and would prove nothing.
    for (const QString& shown : {state.errorText(), toast(), LogCapture::text()}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("5E:C7:3B"), Qt::CaseInsensitive)) << shown.toStdString();
    }
}

TEST_F(SourceForm, AFailedLoadOfTheStoredDetailsKeepsTheFormDisabledUntilTryAgainSucceeds) {
    test::FakeXtreamServer xtream;
    xtream.useCatalogFixtures();
    test::await(
        sources().addXtream(QStringLiteral("Den"), xtream.server(), QStringLiteral("user"), QStringLiteral("pass")),
        std::chrono::seconds(30));
    const QString id = sources().session().profile()->id;
    // Set after the add, which has to store its secret, and before make(), which starts loading
    // it.
    keyring.unavailable = true;
    WelcomeScreenState& state = make(true, id);
    ASSERT_TRUE(test::waitUntil([&] { return state.secretsLoadFailed(); }));
    EXPECT_FALSE(state.loadingSecrets());
    // Loading is over but has failed. The submit must do nothing at all in this state, as a save
    // would lack the stored details; it starts no operation and shows no error text.
    state.submit();
    EXPECT_FALSE(sources().busy());
    EXPECT_EQ(state.errorText(), QString());

    keyring.unavailable = false;
    state.retryLoadSecrets();
    // Both flags are needed, as loadingSecrets() is also false after a failed load.
    ASSERT_TRUE(test::waitUntil([&] { return !state.loadingSecrets() && !state.secretsLoadFailed(); }));
    EXPECT_EQ(state.username(), QStringLiteral("user"));
}

}  // namespace
}  // namespace oxlen::onboarding
