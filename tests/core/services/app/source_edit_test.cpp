/*
 * Checks what happens when the active source is edited: the new values are saved, the source is
 * reloaded with them, and a failed reload puts the old profile and secrets back. The fixture adds
 * an Xtream, playlist or portal source against local fake servers, then runs the edit through its
 * own SourceEditing or through the controller. With the fixture's own editor, the reload callback
 * reads the access back from the store and first records the busy flag, the operation count and
 * the stored profile, so a test can see the state between save and outcome. The tests then compare
 * three places that must agree: the session's profile, the stored profile and the keyring. Most
 * are tables whose cases start with fresh(), which must run before a source is added.
 */
#include "core/models/app_session.h"
#include "core/models/source_types.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_editing.h"
#include "core/services/library/catalog_index.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/m3u/m3u_service.h"
#include "core/services/stalker/stalker_account.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/xtream/source_error.h"
#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_service.h"

#include "source_onboarding_fixture.h"
#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "support/source_error_testing.h"
#include "support/source_profiles.h"

using namespace oxlen;

namespace {

constexpr const char* kOtherMac = "00:1A:79:AB:CD:EF";
// Describes the same channel as oneChannel(): equal name, group and address.
const QByteArray kPlaylist = "#EXTM3U\n#EXTINF:-1 group-title=\"Haber\",Kanal 1\nhttp://stream.example/1.ts\n";

PlaylistProfile profileOf(const QString& id, const QString& name, PlaylistType type, const QString& endpoint) {
    return test::profileOf(id, type, endpoint, name);
}

// The catalog each source is added with. Its id "k1" lets a test tell this catalog from a reloaded
// one: still there after a failed refresh, gone once the panel's own "live-101" has replaced it.
MediaList oneChannel() {
    return {test::channel("k1", {.name = "Kanal 1", .url = "http://stream.example/1.ts", .group = "Haber"})};
}

using test::codeOf;

// Gives the text an edit failed with, or a null string when it did not fail. The null check
// matters because rethrowing a null exception_ptr is undefined behaviour. SourceError comes first
// so that its own message() is used rather than what().
QString messageOf(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

class SourceEdit : public test::OnboardingFixture {
protected:
    // The two playlist paths serve the same content and differ only in the address: /list.m3u
    // holds no secrets, while /get.php is asked with a username and password in its query.
    // /missing.m3u gets no route, which the failing playlist edit relies on.
    SourceEdit() {
        panel.setFixture("", "account.json");
        playlists.route("/list.m3u", 200, kPlaylist);
        playlists.route("/get.php", 200, kPlaylist);
    }

    // The edit as the controller runs it, ending with the reload a refresh makes: the source's
    // stored access asked again, as it now stands.
    SourceEditing& editing() {
        // Built on first use, so a test can put an editor with another reload into editing_
        // beforehand and still call editing(), as the switch test does.
        if (!editing_) editing_ = std::make_unique<SourceEditing>(c(), [this] { return reloadFromStore(); });
        return *editing_;
    }
    // Stands in for the refresh. The snapshots are taken before the first request goes out, so
    // they show what the edit had saved by the time it called the reload, whatever a rollback
    // changes later.
    QFuture<void> reloadFromStore() {
        ++reloads;
        operationsDuringReload = c().state().sourceOperationCount();
        busyDuringReload = session().busy();
        storedDuringReload = c().store().loadProfile();
        // A copy, because the continuations below run later, when the session may hold another
        // profile. Dereferencing requires an active profile.
        const PlaylistProfile profile = *session().profile();
        const QString id = profile.id;
        schemeAssumedDuringReload = c().store().isSchemeAssumed(id);
        QObject* context = controller.get();
        switch (profile.type) {
            case PlaylistType::xtream:
                return thenOn(c().sources().getCredentials(id), context,
                              [this, profile, context](QFuture<SourceCredentials> f) {
                                  const SourceCredentials account = f.result();
                                  // Loads with the account just read from the keyring, so a reload
                                  // succeeds only if the edit stored credentials that the panel
                                  // accepts. The last continuation drops the catalog:
                                  // waitForFinished() on the finished future returns at once, or
                                  // rethrows the load's error so that it reaches the edit.
                                  return thenOn(c().xtream().load(profile.endpoint, account.username, account.password),
                                                context, [](QFuture<XtreamCatalog> done) { done.waitForFinished(); });
                              });
            case PlaylistType::m3u:
                return thenOn(c().sources().getM3uEndpoint(id), context,
                              [this, profile, context](QFuture<std::optional<QString>> f) {
                                  // Only an address with secrets has a keyring entry. For a plain
                                  // one the profile's endpoint is already complete, so it is the
                                  // fallback; a masked endpoint could not be loaded.
                                  const QString url = f.result().value_or(profile.endpoint);
                                  return thenOn(c().m3u().loadUrl(url, CancelToken()), context,
                                                [](QFuture<M3uPlaylist> done) { done.waitForFinished(); });
                              });
            case PlaylistType::stb:
                return thenOn(c().store().stbCredentials(id), context, [this, id, context](QFuture<StbCredentials> f) {
                    const StbCredentials stb = f.result();
                    return thenOn(c().stalker().checkConnection(StalkerAccount{stb.portal, stb.mac}, id), context,
                                  [](QFuture<std::optional<QDateTime>> done) { done.waitForFinished(); });
                });
        }
        return {};
    }
    // Starts a table case anew. The editor goes first because it was built on the controller that
    // make() sets up again. Only the reload count returns to zero: the snapshots keep their values
    // until the next reload writes them, and the fake servers live on, so tests compare request
    // counts as differences.
    void fresh() {
        editing_.reset();
        make();
        reloads = 0;
    }

    // Adds a source the way onboarding does, with enrichment and account sync of playlists
    // switched off so that they cause no requests of their own. The stamp is read after the busy
    // operation has begun, so activate() receives the one valid for this add.
    bool activate(const PlaylistProfile& profile, ActivationOptions options) {
        options.skipM3uEnrichment = true;
        options.skipM3uAccountSync = true;
        session().beginBusyOperation();
        const OperationStamp add = session().operationStamp();
        QFuture<bool> done = c().onboarding().activate(profile, oneChannel(), add, options);
        // If the future does not settle, result() is not called, since it would block. False
        // therefore means either a timeout or a refused activation.
        return settle(done) && done.result();
    }
    // Uses the id "x", so its secrets sit under "x:username" and "x:password". An empty server
    // means the fake panel. A failed ASSERT in these helpers leaves only the helper, so the
    // calling test runs on.
    void addXtream(const QString& server = {}) {
        ActivationOptions options;
        options.username = "user";
        options.password = "pass";
        options.account = XtreamAccount();  // as an add's catalog brings it: no account sync after it
        ASSERT_TRUE(activate(profileOf("x", "Panel", PlaylistType::xtream, server.isEmpty() ? panel.server() : server),
                             options));
    }
    // An address holding secrets is kept in full in the keyring, masked in the profile.
    void addPlaylist(const QString& address) {
        const bool secrets = LocalStore::hasSensitiveUrl(address);
        if (secrets) {
            // Stored before the activation, because the profile handed to activate() holds only
            // the masked address and the full one could not be recovered from it.
            ASSERT_TRUE(test::waitFor(c().store().saveM3uEndpoint("m", address)));
        }
        ASSERT_TRUE(activate(
            profileOf("m", "Liste", PlaylistType::m3u, secrets ? LocalStore::maskSensitiveUrl(address) : address), {}));
    }
    // A portal's profile has an empty endpoint. Its address and MAC are kept in the keyring as
    // "s:stb_portal" and "s:stb_mac".
    void addPortal() {
        ActivationOptions options;
        options.stb = StalkerAccount{portal.endpoint(), test::FakeStalkerPortal::kMac};
        ASSERT_TRUE(activate(profileOf("s", "Portal", PlaylistType::stb, QString()), options));
    }
    QString playlistWithAccount(const QString& pass = "pass") const {
        return QString::fromStdString(playlists.urlText("/get.php?username=user&password=" + pass.toStdString()));
    }
    QString plainPlaylist() const { return QString::fromStdString(playlists.urlText("/list.m3u")); }

    // The edits whose reload fails, one per type: the source is added, `editor` (the editing
    // collaborator or the controller) is given the edit, and the old secrets must still be stored.
    struct FailingEdit {
        const char* what;
        PlaylistType type;
        QString code;
    };
    // Each edit is well formed and gets past the checks made before saving, so the failure comes
    // from the server during the reload: the panel expects "pass", the path has no route, the
    // portal knows another MAC.
    static std::vector<FailingEdit> failingEdits() {
        return {
            {"a wrong new password", PlaylistType::xtream, "sourceAuthFailed"},
            {"a playlist that is not there", PlaylistType::m3u, "playlistHttpStatus"},
            {"a MAC the portal does not know", PlaylistType::stb, "sourceStbMacRejected"},
        };
    }
    // A template because SourceEditing and the controller's sources() take the same two calls.
    // Each edit also asks for the name "Yeni", so the caller can tell from the name whether the
    // profile was rolled back. The checks are EXPECT, since ASSERT cannot be used in a function
    // that returns a value.
    template <class Editor>
    std::exception_ptr runFailingEdit(Editor& editor, PlaylistType type) {
        std::exception_ptr error;
        switch (type) {
            case PlaylistType::xtream: {
                addXtream();
                SourceEditFields fields;
                fields.password = QString("yanlis");
                error = outcome(editor.updateProfile("Yeni", "x", fields));
                EXPECT_EQ(keyring.values.value("x:password"), "pass");
                break;
            }
            case PlaylistType::m3u: {
                addPlaylist(playlistWithAccount());
                SourceEditFields fields;
                fields.m3uUrl = QString::fromStdString(playlists.urlText("/missing.m3u"));
                error = outcome(editor.updateProfile("Yeni", "m", fields));
                EXPECT_EQ(keyring.values.value("m:m3u_endpoint"), playlistWithAccount());
                // The profile must come back in its masked form, not with the full address that
                // the keyring holds.
                EXPECT_EQ(session().profile()->endpoint, LocalStore::maskSensitiveUrl(playlistWithAccount()));
                break;
            }
            case PlaylistType::stb:
                addPortal();
                error = outcome(editor.updateStbProfile("Yeni", "s", "", QString(kOtherMac)));
                EXPECT_EQ(keyring.values.value("s:stb_mac"), test::FakeStalkerPortal::kMac);
                EXPECT_EQ(keyring.values.value("s:stb_portal"), portal.endpoint());
                break;
        }
        return error;
    }

    test::FakeXtreamServer panel;
    test::FakeHttpServer playlists;
    test::FakeStalkerPortal portal;
    int reloads = 0;
    // -1 means that no reload has run yet, which zero could not express.
    int operationsDuringReload = -1;
    bool busyDuringReload = false;
    bool schemeAssumedDuringReload = false;
    std::optional<PlaylistProfile> storedDuringReload;
    // Belongs to the derived fixture, so it is destroyed before the base fixture's members,
    // including the controller it works on.
    std::unique_ptr<SourceEditing> editing_;
};

TEST_F(SourceEdit, EveryAcceptedEditReloadsAsOneSourceOperationAfterTheSave) {
    addXtream();
    // Taken after the add, so that only changes announced by the edit can raise it.
    const qint64 changes = c().state().changeCount();
    ASSERT_EQ(outcome(editing().updateProfile("Panel", "x")), nullptr);
    EXPECT_EQ(reloads, 1);  // a name that did not change still reloads
    EXPECT_EQ(operationsDuringReload, 1);
    EXPECT_TRUE(busyDuringReload);
    ASSERT_TRUE(storedDuringReload);
    EXPECT_EQ(storedDuringReload->updatedAt, clock.now());  // saved before the reload
    // The single request is the reload's. The add made none, because it was given an account and
    // so needed no sync.
    EXPECT_EQ(panel.requestCount(""), 1);
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
    EXPECT_GT(c().state().changeCount(), changes);

    // The controller's edit ends with its catalog refresh: the panel's catalog is shown.
    panel.useCatalogFixtures();
    // The count so far is subtracted below, so that the listing made by this refresh is measured
    // on its own.
    const int listed = panel.requestCount("get_live_streams");
    ASSERT_EQ(outcome(c().sources().updateProfile("Yeni", "x")), nullptr);
    EXPECT_EQ(panel.requestCount("get_live_streams") - listed, 1);
    EXPECT_TRUE(c().catalogIndex().byId("live-101"));
    EXPECT_FALSE(c().catalogIndex().byId("k1"));
    EXPECT_EQ(session().profile()->name, "Yeni");
}

TEST_F(SourceEdit, AnEmptyNameKeepsTheCurrentOneAndSpacesAroundANameGo) {
    // Trimming comes before the test for empty: three spaces become "" and keep "Panel", while "
    // Akşam Paneli " loses its outer spaces but keeps the inner one.
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {{"", "Panel"}, {"   ", "Panel"}, {"  Akşam Paneli ", "Akşam Paneli"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        fresh();
        addXtream();
        ASSERT_EQ(outcome(editing().updateProfile(k.typed, "x")), nullptr);
        EXPECT_EQ(session().profile()->name, k.name);
        EXPECT_EQ(c().store().loadProfile()->name, k.name);
    }
}

TEST_F(SourceEdit, AnXtreamEditKeepsWhatItIsNotGivenAndReloadsWithWhatItIs) {
    // A missing field and an empty password both keep what is stored, so a form can leave its
    // password box blank. Given values are trimmed: " yeni " is stored, and sent to the panel, as
    // "yeni".
    const struct {
        const char* what;
        std::optional<QString> username;
        std::optional<QString> password;
        const char* storedUser;
        const char* storedPass;
    } cases[] = {
        {"nothing given", std::nullopt, std::nullopt, "user", "pass"},
        {"an empty password field", QString("user"), QString(""), "user", "pass"},
        {"a new password", QString(" user "), QString(" yeni "), "user", "yeni"},
        {"a new account", QString("ali"), QString("gizli"), "ali", "gizli"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        // The panel is set to the account that should be stored after the edit, so the reload
        // passes only with the right one. This may differ from what addXtream() uses, as the add
        // does not log in.
        panel.setCredentials(k.storedUser, k.storedPass);
        addXtream();
        SourceEditFields fields;
        fields.username = k.username;
        fields.password = k.password;
        ASSERT_EQ(outcome(editing().updateProfile("Panel", "x", fields)), nullptr);
        EXPECT_EQ(keyring.values.value("x:username"), k.storedUser);
        EXPECT_EQ(keyring.values.value("x:password"), k.storedPass);
        // back() on an empty list would be undefined, so the test stops here if no request was
        // made.
        ASSERT_FALSE(panel.requests("").empty());
        EXPECT_EQ(panel.requests("").back().param("password"), k.storedPass);
    }
}

TEST_F(SourceEdit, AServerIsNormalisedAndWhetherItWasTypedWithASchemeIsKept) {
    const QString bare = "127.0.0.1:" + QString::number(panel.port());
    const struct {
        const char* what;
        std::optional<QString> typed;  // the server field
        QString endpoint;
        bool flagBefore;
        bool flagSaved;  // as the reload found it
        bool flagAfter;
    } cases[] = {
        {"no server given", std::nullopt, panel.server(), false, false, false},
        {"with its scheme and a script name", " " + panel.server("/player_api.php") + " ", panel.server(), true, false,
         false},
        // The https form of the loopback panel cannot answer: the reload fails and puts it back.
        {"without a scheme", bare, "https://" + bare, false, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        addXtream();
        // Set directly after the add, so that each case starts from a known value whatever the add
        // stored.
        c().store().saveSchemeAssumed("x", k.flagBefore);
        SourceEditFields fields;
        fields.server = k.typed;
        // The fake panel speaks plain http, so an https endpoint is expected to be saved and then
        // fail its reload. The session must then show the old server again, while
        // storedDuringReload still proves that the new one had been saved.
        const bool reachable = k.endpoint.startsWith("http://");
        const std::exception_ptr error = outcome(editing().updateProfile("Panel", "x", fields));
        EXPECT_EQ(error == nullptr, reachable) << codeOf(error).toStdString();
        ASSERT_TRUE(storedDuringReload);
        EXPECT_EQ(storedDuringReload->endpoint, k.endpoint);
        EXPECT_EQ(schemeAssumedDuringReload, k.flagSaved);
        EXPECT_EQ(session().profile()->endpoint, reachable ? k.endpoint : panel.server());
        EXPECT_EQ(c().store().loadProfile()->endpoint, session().profile()->endpoint);
        EXPECT_EQ(c().store().isSchemeAssumed("x"), k.flagAfter);
    }
}

// A server typed without a scheme that played over http keeps doing so only while the server is
// what it was: the user giving "https" explicitly, or another address, ends the memory.
TEST_F(SourceEdit, AnEditOfTheServerEndsTheRememberedHttpPlayback) {
    const QString bare = "127.0.0.1:" + QString::number(panel.port());
    const QString stream = "/live/user/pass/1.ts";
    const struct {
        const char* what;
        std::optional<QString> typed;
        QString scheme;  // of the stream afterwards
    } cases[] = {
        {"https given explicitly", "https://" + bare, "https"},
        {"another server", "127.0.0.1:" + QString::number(panel.port() + 1), "https"},
        {"the same server typed the same way", " " + bare + " ", "http"},
        {"no server given", std::nullopt, "http"},
    };
    const MediaItemPtr item = [] {
        MediaItemData d;
        d.id = "live-1";
        d.kind = MediaKind::live;
        d.url = "oxlen-xtream://live/1.ts";
        return makeItem(d);
    }();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        addXtream("https://" + bare);
        c().store().saveSchemeAssumed("x", true);
        // Playback over http is remembered for a server whose scheme was assumed, which is why the
        // flag is set first. The assertion below confirms that the https endpoint now resolves to
        // an http stream; without it the "http" cases would prove nothing.
        c().playback().rememberPlaybackHttp(c().playback().createOwnershipToken());
        QFuture<QString> before = c().playback().resolveMediaUrl(item);
        ASSERT_TRUE(settle(before));
        ASSERT_EQ(before.result(), "http://" + bare + stream);

        // This editor's reload succeeds at once without a request. Neither the https address nor
        // the port one higher could be loaded here, and a real failure would roll back the very
        // edit whose effect is being tested.
        SourceEditing edit(c(), [] { return doneFuture(); });
        SourceEditFields fields;
        fields.server = k.typed;
        ASSERT_EQ(outcome(edit.updateProfile("Panel", "x", fields)), nullptr);
        QFuture<QString> after = c().playback().resolveMediaUrl(item);
        ASSERT_TRUE(settle(after));
        // section("://", 1) strips the scheme from the saved endpoint, leaving host and port. The
        // second case therefore also checks that the stream moved to the new port, not only that
        // its scheme is https.
        EXPECT_EQ(after.result(), k.scheme + "://" + session().profile()->endpoint.section("://", 1) + stream);
        EXPECT_EQ(c().playback().playbackHttpSource().has_value(), k.scheme == u"http");
    }
}

// These edits are refused while their input is being checked. A masked playlist address is refused
// because "***" stands where the secrets were, and "00:1A:79" because it has three of a MAC's six
// octets.
TEST_F(SourceEdit, AnUnusableEditFailsBeforeAnythingIsSaved) {
    const struct {
        const char* what;
        PlaylistType type;
        SourceEditFields fields;
        std::optional<QString> mac;
        QString code;
        // Left empty where only the code is checked.
        QString message;
    } cases[] = {
        {"an empty server", PlaylistType::xtream, {.server = QString("  ")}, {}, "sourceInvalidServer", {}},
        {"another scheme",
         PlaylistType::xtream,
         {.server = QString("ftp://panel.example")},
         {},
         "sourceInvalidServer",
         "Sunucu adresi http veya https ile başlamalıdır."},
        {"an account in the server",
         PlaylistType::xtream,
         {.server = QString("http://ali:pw@panel.example")},
         {},
         "sourceInvalidServer",
         "Sunucu adresinde kullanıcı adı veya şifre var."},
        {"secrets in the server's query",
         PlaylistType::xtream,
         {.server = QString("http://panel.example/?username=ali&password=pw")},
         {},
         "sourceInvalidServer",
         "Sunucu adresinde kullanıcı adı veya şifre var."},
        {"a playlist with masked secrets",
         PlaylistType::m3u,
         {.m3uUrl = QString("http://lists.example/get.php?username=***&password=***")},
         {},
         "sourceUnavailable",
         "Geçersiz kaynak adresi."},
        {"an invalid MAC", PlaylistType::stb, {}, QString("00:1A:79"), "sourceStbMacRejected", "MAC adresi geçersiz."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        if (k.type == PlaylistType::xtream) addXtream();
        if (k.type == PlaylistType::m3u) addPlaylist(plainPlaylist());
        if (k.type == PlaylistType::stb) addPortal();
        // Profile and secrets are copied before the edit, so the comparisons below catch a partial
        // save as well: the new name "Yeni" is valid in each case and must still not be stored.
        const PlaylistProfile before = *session().profile();
        const QHash<QString, QString> secrets = keyring.values;
        const std::exception_ptr error =
            outcome(k.type == PlaylistType::stb ? editing().updateStbProfile("Yeni", before.id, "", k.mac)
                                                : editing().updateProfile("Yeni", before.id, k.fields));
        EXPECT_EQ(codeOf(error), k.code);
        if (!k.message.isEmpty()) {
            EXPECT_EQ(messageOf(error), k.message);
        }
        EXPECT_EQ(reloads, 0);
        EXPECT_EQ(session().profile()->toJson(), before.toJson());
        EXPECT_EQ(c().store().loadProfile()->toJson(), before.toJson());
        EXPECT_EQ(keyring.values, secrets);
        EXPECT_FALSE(session().busy());
    }
}

// The id is compared with the active profile before anything else takes effect. The operation
// count of zero shows that the refusal leaves no source operation open.
TEST_F(SourceEdit, OnlyTheActiveSourceCanBeEdited) {
    addXtream();
    const std::exception_ptr error = outcome(editing().updateProfile("Yeni", "other"));
    EXPECT_EQ(messageOf(error), "Cannot update profile: profile not active");
    EXPECT_EQ(session().profile()->name, "Panel");
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
}

TEST_F(SourceEdit, APlaylistKeepsItsFullAddressInTheKeyringAndOnlyTheMaskedFormInTheProfile) {
    // The keyring entry follows the address: it is written when the new one has secrets, removed
    // when a plain address replaces it, and kept when the field is missing or blank.
    const struct {
        const char* what;
        bool storedWithAccount;
        std::optional<QString> typed;  // the address field; empty: the stored one stays
        bool newWithAccount;
    } cases[] = {
        {"an address with an account", false, playlistWithAccount(), true},
        {"a plain address instead", true, plainPlaylist(), false},
        {"only the name changes", true, std::nullopt, true},
        {"an empty address field", true, QString("  "), true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        addPlaylist(k.storedWithAccount ? playlistWithAccount() : plainPlaylist());
        SourceEditFields fields;
        fields.m3uUrl = k.typed;
        // The path tells which address the reload used. With an account it must be /get.php, which
        // shows that the full address came from the keyring and not from the masked profile.
        const std::string reloaded = k.newWithAccount ? "/get.php" : "/list.m3u";
        const int asked = playlists.requestCount(reloaded);
        ASSERT_EQ(outcome(editing().updateProfile("Yeni", "m", fields)), nullptr);
        const QString endpoint = session().profile()->endpoint;
        if (k.newWithAccount) {
            EXPECT_EQ(keyring.values.value("m:m3u_endpoint"), playlistWithAccount());
            EXPECT_EQ(endpoint, LocalStore::maskSensitiveUrl(playlistWithAccount()));
            EXPECT_FALSE(endpoint.contains("password=pass"));
        } else {
            // A leftover entry would win over the profile's endpoint at the next load, so the old
            // address would keep being used.
            EXPECT_FALSE(keyring.values.contains("m:m3u_endpoint"));
            EXPECT_EQ(endpoint, plainPlaylist());
        }
        EXPECT_EQ(c().store().loadProfile()->endpoint, endpoint);
        EXPECT_EQ(session().profile()->name, "Yeni");
        EXPECT_EQ(playlists.requestCount(reloaded) - asked, 1);  // the reload
    }
}

TEST_F(SourceEdit, APortalEditKeepsTheStoredPortalOrMacForAnEmptyField) {
    // Missing, null and blank fields all keep the stored value. A MAC is brought to one spelling
    // before it is stored: "00-1a-79-ab-cd-ef" becomes "00:1A:79:AB:CD:EF".
    const struct {
        const char* what;
        bool newPortal;
        std::optional<QString> mac;
        const char* storedMac;
    } cases[] = {
        {"both fields empty", false, QString(" "), test::FakeStalkerPortal::kMac},
        {"no MAC given", false, std::nullopt, test::FakeStalkerPortal::kMac},
        {"a new MAC in another spelling", false, QString("00-1a-79-ab-cd-ef"), kOtherMac},
        {"a new portal address", true, QString(), test::FakeStalkerPortal::kMac},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        // The portal is set to the MAC that should be stored after the edit, so the reload is
        // accepted only if that one is sent.
        portal.setMac(k.storedMac);
        addPortal();
        const QString typedPortal = k.newPortal ? " " + portal.portal("/stalker_portal/c/") + " " : QString();
        ASSERT_EQ(outcome(editing().updateStbProfile("Yeni", "s", typedPortal, k.mac)), nullptr);
        EXPECT_EQ(keyring.values.value("s:stb_mac"), k.storedMac);
        EXPECT_EQ(keyring.values.value("s:stb_portal"),
                  k.newPortal ? portal.portal("/stalker_portal/c/") : portal.endpoint());
        EXPECT_EQ(session().profile()->name, "Yeni");
        // The new address must go to the keyring alone; the profile's endpoint stays empty as it
        // was at the add.
        EXPECT_EQ(session().profile()->endpoint, QString());
    }
}

// A reload that fails puts the old profile and secrets back, and its error reaches the form.
TEST_F(SourceEdit, AFailedReloadRestoresTheOldProfileAndSecrets) {
    for (const FailingEdit& k : failingEdits()) {
        SCOPED_TRACE(k.what);
        fresh();
        const std::exception_ptr error = runFailingEdit(editing(), k.type);
        EXPECT_EQ(codeOf(error), k.code);
        // Exactly one reload: putting the old values back does not trigger another.
        EXPECT_EQ(reloads, 1);
        EXPECT_NE(session().profile()->name, "Yeni");
        EXPECT_EQ(c().store().loadProfile()->toJson(), session().profile()->toJson());
        EXPECT_FALSE(session().busy());
    }
}

// The same through the controller, whose reload is its catalog refresh: the failed load stays
// its catalog error, the previous catalog stays shown.
TEST_F(SourceEdit, TheControllersEditRollsBackWhenItsCatalogRefreshFails) {
    for (const FailingEdit& k : failingEdits()) {
        SCOPED_TRACE(k.what);
        fresh();
        // The controller runs its own refresh here instead of reloadFromStore(), so the reload
        // count and the snapshots say nothing in this test.
        const std::exception_ptr error = runFailingEdit(c().sources(), k.type);
        EXPECT_EQ(codeOf(error), k.code);
        EXPECT_NE(session().profile()->name, "Yeni");
        EXPECT_EQ(c().store().loadProfile()->toJson(), session().profile()->toJson());
        EXPECT_TRUE(c().state().catalogError().has_value());
        EXPECT_TRUE(c().catalogIndex().byId("k1"));
        EXPECT_FALSE(session().busy());
        EXPECT_EQ(c().state().sourceOperationCount(), 0);
    }
}

TEST_F(SourceEdit, AKeyringThatRefusesTheNewSecretsFailsTheEditAndLeavesTheOldOnes) {
    const struct {
        const char* what;
        PlaylistType type;
        // The keyring key whose write fails.
        const char* refused;
    } cases[] = {
        {"the playlist's full address", PlaylistType::m3u, "m:m3u_endpoint"},
        {"the account's password", PlaylistType::xtream, "x:password"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        SourceEditFields fields;
        if (k.type == PlaylistType::m3u) {
            addPlaylist(plainPlaylist());
            fields.m3uUrl = playlistWithAccount();
        } else {
            addXtream();
            fields.server = panel.server();
            fields.password = QString("yeni");
            c().store().saveSchemeAssumed("x", true);
        }
        const PlaylistProfile before = *session().profile();
        const QHash<QString, QString> secrets = keyring.values;
        // Set only after the add, which has to store its own secrets first, and cleared right
        // after the edit so that the next case can add its source.
        keyring.failWrites.insert(k.refused);
        const std::exception_ptr error = outcome(editing().updateProfile("Yeni", before.id, fields));
        keyring.failWrites.clear();
        EXPECT_NE(error, nullptr);
        EXPECT_EQ(reloads, 0);
        EXPECT_EQ(keyring.values, secrets);
        EXPECT_EQ(session().profile()->toJson(), before.toJson());
        EXPECT_EQ(c().store().loadProfile()->toJson(), before.toJson());
        if (k.type == PlaylistType::xtream) {
            EXPECT_TRUE(c().store().isSchemeAssumed("x"));
        }
        EXPECT_FALSE(session().busy());
    }
}

TEST_F(SourceEdit, ASwitchDuringTheReloadEndsTheEditQuietlyWithNothingPutBack) {
    addXtream();
    const PlaylistProfile other = profileOf("y", "Başka", PlaylistType::xtream, "http://other.example");
    // Another source becomes active while the reload runs: the reload ends without committing,
    // as a superseded refresh does, and the switch is still busy.
    editing_ = std::make_unique<SourceEditing>(c(), [&] {
        ++reloads;
        session().setProfile(other);
        session().bumpProfile();
        session().setBusy(true);
        // A promise that is started and finished without an exception gives a future that looks
        // like success. The edit must notice the switch from the session, not from an error.
        QPromise<void> quiet;
        quiet.start();
        quiet.finish();
        return quiet.future();
    });
    SourceEditFields fields;
    fields.password = QString("yeni");
    ASSERT_EQ(outcome(editing().updateProfile("Yeni", "x", fields)), nullptr);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(session().profile()->id, "y");
    EXPECT_TRUE(session().busy());  // the switch's, not the edit's to clear
    // The new secrets and name of "x" stay stored. The switch changed the session only, so the
    // store still holds the edited profile, and a rollback would have written over a source that
    // is no longer the active one.
    EXPECT_EQ(keyring.values.value("x:password"), "yeni");
    EXPECT_EQ(c().store().loadProfile()->name, "Yeni");
}

TEST_F(SourceEdit, ASaveRefusedBecauseAResetBeganEndsTheEditQuietly) {
    addXtream();
    // The reset begins while the edit reads the stored account.
    bool once = false;
    // Acts once, on the first read of the password. The blank password field below makes the edit
    // read the stored one, which places the reset after the edit has begun but before it saves.
    keyring.onRead = [&](const QString& key) {
        if (once || key != "x:password") return;
        once = true;
        session().enterReset();
    };
    SourceEditFields fields;
    fields.password = QString("");
    QFuture<void> edit = editing().updateProfile("Yeni", "x", fields);
    const std::exception_ptr error = outcome(edit);
    // Removed because the hook refers to the local flag, which ends with this test.
    keyring.onRead = {};
    session().exitReset();
    // The refused save is not reported as an error. The edit stops before its reload and the
    // stored name stays "Panel".
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(c().store().loadProfile()->name, "Panel");
}

}  // namespace
