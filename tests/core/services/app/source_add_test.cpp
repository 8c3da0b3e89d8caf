/*
 * Drives the adding of sources from the public calls, addXtream, addM3uUrl, addM3uFile and addStb,
 * down to the saved result, with local fake servers in place of panels, playlist hosts and
 * portals. An add reports its progress through the state's notifier and ends in a future: an
 * exception is a refusal or a failure, while a cancelled or overtaken add ends without one. Tests
 * therefore look at the session, registry, keyring and catalog files to learn what an add really
 * left. The servers usually outlive the rows of a table, so their request counters are compared
 * with a value taken before the row.
 */
#include "core/models/source_types.h"
#include "core/services/app/demo_source.h"
#include "core/services/app/source_duplicates.h"
#include "core/services/app/source_registry.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/stalker/stalker_service.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/xtream/source_error.h"

#include "source_onboarding_fixture.h"
#include "support/demo_host.h"
#include "support/fake_http_server.h"
#include "support/fake_stalker_portal.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"
#include "support/raw_tcp_server.h"
#include "support/source_error_testing.h"

#include <QTcpServer>

using namespace oxlen;

namespace {

// Builds a playlist with entries numbered from 1, all in the group "News". Another host gives
// entries with other addresses, which makes a second list distinct from the first. The addresses
// hold no credentials, so the text is also accepted as a local file.
QByteArray playlist(int channels, const QString& host = QStringLiteral("stream.example")) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 1; i <= channels; ++i)
        out += "#EXTINF:-1 group-title=\"News\",Channel " + QByteArray::number(i) + "\nhttp://" + host.toUtf8() +
               "/live/" + QByteArray::number(i) + ".ts\n";
    return out;
}

// A port nothing listens on.
quint16 closedPort() {
    // Listening without a port number lets the system pick a free one. The number must be read
    // before close(), since a server that is not listening reports 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Copies the caught error into the caller's holder, because the exception itself may not outlive
// the handler. Returns null both when there was no error and when it was of another type. The
// holder needs a value beforehand; the callers choose one that differs from the error they expect.
const SourceError* sourceErrorOf(const std::exception_ptr& error, SourceError& holder) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SourceError& e) {
        holder = e;
        return &holder;
    } catch (...) {
    }
    return nullptr;
}

using test::codeOf;

class SourceAdd : public test::OnboardingFixture {
protected:
    // Every (progress, stage, downloaded bytes) the screens were told, in order.
    void recordProgress() {
        // The notifier fires for any change of the state, so a triple equal to the last one is
        // dropped. The first notification is kept whatever it holds, even if all three values are
        // empty. The connection belongs to the current state object, so it has to be made again
        // after each make().
        QObject::connect(&c().state(), &ChangeNotifier::changed, [this] {
            const auto p = c().sources().sourceProgress();
            const auto stage = c().sources().sourceProgressLabel();
            const auto bytes = c().sources().sourceDownloadedBytes();
            if (!seen.isEmpty() && seen.last().progress == p && seen.last().stage == stage &&
                seen.last().bytes == bytes)
                return;
            seen.append({p, stage, bytes});
        });
    }
    // An empty member means that the screens had nothing of that kind to show at the time, which
    // is not the same as a progress of 0.
    struct Seen {
        std::optional<double> progress;
        std::optional<QString> stage;
        std::optional<qint64> bytes;
    };
    QList<Seen> seen;
    test::FakeXtreamServer xtream;
};

TEST_F(SourceAdd, TheOnboardingIsMadeOnFirstUseWithTheCatalogStoreAndThePortalBrowser) {
    EXPECT_FALSE(c().firstUse().onboarding);
    // Asking for the upgrade status is the first use here: before it there is no onboarding, and
    // after it the onboarding exists together with its two companions.
    EXPECT_FALSE(c().sources().sourceUpgradeStatus());
    const auto made = c().firstUse();
    EXPECT_TRUE(made.onboarding && made.catalogStore && made.stbVod);
    EXPECT_FALSE(made.stalker);  // the portal service waits for a portal
    // The address is kept to show that later calls go to the same object and do not build another
    // one.
    SourceOnboarding* first = &c().onboarding();
    c().sources().dismissSourceUpgradeStatus();
    EXPECT_EQ(&c().onboarding(), first);
}

// ---- Xtream account ----

TEST_F(SourceAdd, AnXtreamAccountBecomesTheActiveSourceWithItsSecretsInTheKeyring) {
    xtream.useCatalogFixtures();
    recordProgress();
    // The blank name is replaced by the default one, and the spaces around the user name and the
    // password are removed, as the keyring values below show.
    ASSERT_EQ(outcome(c().sources().addXtream("  ", xtream.server(), " user ", "pass ")), nullptr);

    ASSERT_TRUE(session().profile());
    const PlaylistProfile active = *session().profile();
    EXPECT_EQ(active.name, "Yayın Listem");
    EXPECT_EQ(active.type, PlaylistType::xtream);
    EXPECT_EQ(active.endpoint, xtream.server());
    EXPECT_TRUE(active.id.endsWith("_1"));
    // An id is the clock's milliseconds times 1000, followed by a running number. With the clock
    // at 5 ms the first add would get "5000_1". A later test predicts an id from this form.
    EXPECT_EQ(active.id, QString::number(clock.nowMs() * 1000) + "_1");
    EXPECT_EQ(active.status, "Active");  // the account's data
    EXPECT_EQ(active.maxConnections, 2);
    EXPECT_EQ(c().registry().profiles().size(), 1);
    EXPECT_EQ(c().registry().profiles().first().id, active.id);
    // The keys are formed from the new profile's id, so each source has entries of its own and
    // they can be removed with it.
    EXPECT_EQ(keyring.values.value(active.id + ":username"), "user");
    EXPECT_EQ(keyring.values.value(active.id + ":password"), "pass");
    EXPECT_EQ(c().store().loadProfile()->id, active.id);
    EXPECT_TRUE(catalogFileExists(active.id));
    EXPECT_FALSE(c().catalogIndex().items()->empty());
    // The account came with the catalog: no sync afterwards.
    EXPECT_EQ(xtream.requestCount(""), 1);
    EXPECT_FALSE(active.lastSyncedAt);
    EXPECT_TRUE(c().sources().takeSourceAddMissingSections().empty());
    // The frame ended: not busy, no progress, nothing to cancel, no operation counted.
    EXPECT_FALSE(session().busy());
    EXPECT_FALSE(c().sources().sourceProgress());
    EXPECT_FALSE(c().sources().sourceProgressLabel());
    EXPECT_FALSE(c().sources().canCancelSourceAdd());
    EXPECT_EQ(c().state().sourceOperationCount(), 0);
    // The account's stages, then cleared.
    ASSERT_GE(seen.size(), 3);
    // The first notification carries no stage yet. The loading stage follows without a fraction,
    // and the last entry is empty again because the frame clears what it had shown.
    EXPECT_EQ(seen[0].stage, std::nullopt);
    EXPECT_EQ(seen[1].stage, "progressLoadingApi");
    EXPECT_EQ(seen[1].progress, std::nullopt);
    EXPECT_EQ(seen.last().stage, std::nullopt);
}

TEST_F(SourceAdd, ListsThatFailedAreAnnouncedOnceAsMissingSections) {
    xtream.useCatalogFixtures();
    // One list out of the six fails while the account and the others answer. The add still
    // succeeds and the gap is reported separately.
    xtream.fail("get_vod_streams", 404);
    ASSERT_EQ(outcome(c().sources().addXtream("Ev", xtream.server(), "user", "pass")), nullptr);
    ASSERT_TRUE(session().profile());
    // Taking the sections also empties them, so the second call returns nothing and a screen
    // cannot announce the same gap twice.
    EXPECT_EQ(c().sources().takeSourceAddMissingSections(), (std::set<MediaKind>{MediaKind::movie}));
    EXPECT_TRUE(c().sources().takeSourceAddMissingSections().empty());
}

// Refusals of the input: nothing is sent, nothing is saved.
TEST_F(SourceAdd, InputIsRefusedBeforeAnyRequest) {
    test::FakeHttpServer files;
    // The stream's path has the user name and the password as its two middle parts. That is enough
    // for the file to be refused.
    const QByteArray credentialed = "#EXTM3U\n#EXTINF:-1,Film\nhttp://panel.example/movie/user/secret/123.mp4\n";
    struct Case {
        const char* what;
        // A function rather than a ready future, so that an add starts only when its row is
        // reached and not while the table is built.
        std::function<QFuture<void>()> add;
        const char* code;
    };
    // The password in the playlist row is *** in percent-encoding, the marks of a masked address.
    // Such an address cannot be fetched, as the real value is no longer in it.
    const Case cases[] = {
        {"empty server", [&] { return c().sources().addXtream("x", "   ", "user", "pass"); }, "sourceInvalidServer"},
        {"server with a password",
         [&] {
             return c().sources().addXtream("x", xtream.server().replace("http://", "http://a:b@"), "user", "pass");
         },
         "sourceInvalidServer"},
        {"M3U address with markers",
         [&] { return c().sources().addM3uUrl("x", "http://h.example/get.php?password=%2A%2A%2A"); },
         "sourceUnavailable"},
        {"invalid MAC", [&] { return c().sources().addStb("x", xtream.server(), "00:1A:79"); }, "sourceStbMacRejected"},
        {"local file with credentials", [&] { return c().sources().addM3uFile(credentialed, "x"); },
         "sourceLocalFileHasCredentials"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The refusal arrives through the returned future, like any other error of an add, and
        // leaves neither a busy session nor a progress text behind.
        EXPECT_EQ(codeOf(outcome(t.add())), t.code);
        EXPECT_FALSE(session().profile());
        EXPECT_FALSE(session().busy());
        EXPECT_FALSE(c().sources().sourceProgressLabel());
    }
    // Checked once after the loop, so the count covers all the rows, including the two that were
    // given this server's address.
    EXPECT_EQ(xtream.totalRequests(), 0);
    EXPECT_TRUE(c().registry().profiles().isEmpty());
    EXPECT_TRUE(catalogFiles().isEmpty());
}

// Three plain connect failures over https: only an address typed without a scheme is tried once
// more over plain http (the password would otherwise travel in clear against the user's choice).
TEST_F(SourceAdd, PlainHttpIsTriedOnlyForAnAddressTypedWithoutAScheme) {
    xtream.useCatalogFixtures();
    // The fake panel speaks plain http only. An https attempt on this port therefore fails while
    // connecting, before any request is counted.
    const QString hostPort = "127.0.0.1:" + QString::number(xtream.port());
    struct Case {
        QString typed;
        bool added;
        int playerRequests;
    };
    const Case cases[] = {
        {hostPort, true, 7},  // account and six lists, all over http
        {"https://" + hostPort, false, 0},
        {"HTTPS://" + hostPort + "/", false, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed.toStdString());
        make();
        // Taken per row, since the first row has already left requests on the shared panel.
        const int before = xtream.totalRequests();
        const std::exception_ptr error = outcome(c().sources().addXtream("x", t.typed, "user", "pass"));
        EXPECT_EQ(xtream.totalRequests() - before, t.playerRequests);
        if (t.added) {
            EXPECT_EQ(error, nullptr);
            ASSERT_TRUE(session().profile());
            // The scheme that worked is saved with the address, so the later use of the source
            // does not start with https again.
            EXPECT_EQ(session().profile()->endpoint, "http://" + hostPort);
        } else {
            // Starts as a time-out, so the checks of code and detail below cannot pass on the
            // value it was given here.
            SourceError e = SourceError::timeout();
            ASSERT_TRUE(sourceErrorOf(error, e));
            EXPECT_EQ(e.code(), "sourceServerUnreachable");
            EXPECT_EQ(e.detail(), SourceErrorDetail::connectFailed);
            EXPECT_FALSE(session().profile());
        }
        EXPECT_FALSE(session().busy());
    }
}

// Playback may later retry a stream over plain http only for a server typed without a scheme.
TEST_F(SourceAdd, TheAddRemembersWhetherTheSchemeWasTypedOrAssumed) {
    xtream.useCatalogFixtures();
    const QString hostPort = "127.0.0.1:" + QString::number(xtream.port());
    // A scheme counts as typed whatever its case and in spite of a space before it. Only the bare
    // host and port are marked as assumed.
    const std::pair<QString, bool> cases[] = {
        {hostPort, true}, {"http://" + hostPort, false}, {" HTTP://" + hostPort, false}};
    for (const auto& [typed, assumed] : cases) {
        SCOPED_TRACE(typed.toStdString());
        make();
        EXPECT_EQ(outcome(c().sources().addXtream("x", typed, "user", "pass")), nullptr);
        ASSERT_TRUE(session().profile());
        EXPECT_EQ(c().store().isSchemeAssumed(session().profile()->id), assumed);
    }
}

TEST_F(SourceAdd, SocketErrorsAndTimeOutsReachTheCallerAfterTheirAttempts) {
    xtream.useCatalogFixtures();
    // Holds back the reply to the account request, the first one an add sends, so the second row
    // cannot get any further.
    xtream.stall("");
    struct Case {
        const char* what;
        QString server;
        bool timeout;
        int accountRequests;
    };
    // At the closed port no server is there to count a request, hence 0. The stalled row expects
    // exactly 1, because a second attempt after a time-out would show up as 2.
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:" + QString::number(closedPort()), false, 0},
        // A time-out is not retried, and prevents the plain-http attempt of an unschemed address.
        {"stalled reply", xtream.server(), true, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        const int before = xtream.requestCount("");
        // The future is kept instead of being awaited at once, because the stalled row must first
        // see its request arrive.
        QFuture<void> add = c().sources().addXtream("x", t.server, "user", "pass");
        // The limit runs out only once the server holds the request.
        if (t.timeout) {
            ASSERT_TRUE(test::waitUntil([&] { return xtream.requestCount("") > before; }));
        }
        SourceError e = SourceError::invalidServer();
        // The second argument tells the helper to let the time limit run out; the row with the
        // closed port fails without it.
        ASSERT_TRUE(sourceErrorOf(outcome(add, t.timeout), e));
        EXPECT_EQ(e.timedOut(), t.timeout);
        EXPECT_EQ(xtream.requestCount("") - before, t.accountRequests);
        EXPECT_FALSE(session().profile());
        EXPECT_FALSE(session().busy());
        EXPECT_TRUE(catalogFiles().isEmpty());
    }
}

// An address typed without a scheme whose https attempt times out: no second attempt, and no
// plain-http one.
TEST_F(SourceAdd, ATimedOutHttpsAttemptPreventsThePlainHttpOne) {
    // Accepts the connection and then says nothing, so the TLS handshake gets no answer and only
    // the time limit can end the attempt.
    test::RawTcpServer silent({{}, test::RawTcpServer::Then::hold});
    const QString typed = "127.0.0.1:" + QString::number(silent.port());
    QFuture<void> add = c().sources().addXtream("x", typed, "user", "pass");
    ASSERT_TRUE(test::waitUntil([&] { return silent.connections() == 1; }));
    SourceError e = SourceError::invalidServer();
    ASSERT_TRUE(sourceErrorOf(outcome(add, true), e));
    EXPECT_TRUE(e.timedOut());
    // Still the single connection seen before the limit ran out, so the time-out led to no further
    // attempt of either kind.
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_EQ(silent.requests(), 0);  // a plain-http request would have been read
    EXPECT_FALSE(session().profile());
    silent.stop();
}

// ---- M3U playlist by address ----

TEST_F(SourceAdd, AnM3uDownloadShowsItsFractionOrItsBytes) {
    struct Case {
        const char* what;
        bool chunked;
    };
    for (const Case t : {Case{"with a length", false}, Case{"without a length", true}}) {
        SCOPED_TRACE(t.what);
        make();
        // The list is a member of the fixture and would still hold the entries of the row before.
        // The connection has to follow make(), as it belongs to the new state.
        seen.clear();
        recordProgress();
        test::FakeHttpServer files;
        test::FakeHttpServer::Route route;
        route.body = playlist(8000);  // about 0.4 MiB
        route.chunkedTransfer = t.chunked;
        // The body is larger than one chunk, so there is a moment with part of it received at
        // which a byte count can be shown.
        route.chunkSize = 256 * 1024;
        files.route("/list.m3u", route);
        const QString url = QString::fromStdString(files.urlText("/list.m3u"));
        ASSERT_EQ(outcome(c().sources().addM3uUrl(" Akşam ", url)), nullptr);

        ASSERT_TRUE(session().profile());
        const PlaylistProfile active = *session().profile();
        EXPECT_EQ(active.name, "Akşam");
        EXPECT_EQ(active.type, PlaylistType::m3u);
        EXPECT_EQ(active.endpoint, url);
        EXPECT_TRUE(catalogFileExists(active.id));
        // The background completion takes over: a playlist of no panel is only marked as enriched,
        // and its account is never asked for.
        ASSERT_TRUE(test::waitUntil([&] { return c().store().isM3uEnrichmentDone(active.id); }));
        EXPECT_FALSE(session().profile()->lastSyncedAt);
        EXPECT_EQ(files.requestCount("/list.m3u"), 1);

        // With a known length the screens get a fraction, and without one the bytes received so
        // far. The two flags show that each row takes one of these ways and not the other.
        bool sawBytes = false;
        bool sawFraction = false;
        double last = 0;
        for (const Seen& s : seen) {
            if (s.stage == "progressDownloading" && s.bytes) {
                sawBytes = true;
                EXPECT_FALSE(s.progress);
            }
            // A fraction of 0 is left out, because only a value above it shows that the received
            // part was measured against the length.
            if (s.stage == "progressDownloading" && s.progress && *s.progress > 0) {
                sawFraction = true;
                // Downloading takes up the scale to 0.45 at most and leaves the rest for the steps
                // that follow, up to 0.8 and 0.9 in the activation.
                EXPECT_LE(*s.progress, 0.45);
            }
            // Entries without a fraction are passed over. The others must not fall back, so the
            // bar does not move backwards between two stages.
            if (s.progress) {
                EXPECT_GE(*s.progress, last) << s.stage.value_or("none").toStdString();
                last = *s.progress;
            }
        }
        EXPECT_EQ(sawBytes, t.chunked);
        EXPECT_EQ(sawFraction, !t.chunked);
        EXPECT_EQ(last, 0.9);  // ends on "progressCompleting"
        EXPECT_FALSE(c().sources().sourceProgress());
    }
}

// Neither the playlist nor the panel it names is asked over plain http.
TEST_F(SourceAdd, AnHttpsPlaylistIsNeverFetchedOverPlainHttp) {
    xtream.useCatalogFixtures();
    xtream.http().route("/get.php", 200, playlist(3));
    const QString hostPort = "127.0.0.1:" + QString::number(xtream.port());
    // The first address holds only a token. The second names an account, so it would also lead to
    // the panel being asked, and both ways are covered.
    for (const QString& url : {"https://" + hostPort + "/get.php?token=abc",
                               "https://" + hostPort + "/get.php?username=user&password=pass&type=m3u_plus"}) {
        SCOPED_TRACE(url.toStdString());
        make();
        const std::exception_ptr error = outcome(c().sources().addM3uUrl("x", url));
        EXPECT_EQ(codeOf(error), "playlistDownloadFailed");
        // The server would answer these paths over plain http, so a count of 0 shows that no such
        // attempt was made.
        EXPECT_EQ(xtream.http().totalRequests(), 0);
        EXPECT_FALSE(session().profile());
        EXPECT_TRUE(keyring.values.isEmpty());  // no address secret left behind
        EXPECT_TRUE(catalogFiles().isEmpty());
    }
}

TEST_F(SourceAdd, AnM3uAddressWithSecretsIsStoredInTheKeyringAndSavedMasked) {
    test::FakeHttpServer files;
    files.route("/list.m3u", 200, playlist(3));
    // The token in the query is what makes this address a secret. The server's route is found by
    // its path without it.
    const QString url = QString::fromStdString(files.urlText("/list.m3u?token=s3cr3t-token"));
    ASSERT_EQ(outcome(c().sources().addM3uUrl("x", url)), nullptr);
    ASSERT_TRUE(session().profile());
    const QString id = session().profile()->id;
    // The address exists in two forms: the profile in the session and the registry has it without
    // the token, and the keyring has it whole for later downloads.
    EXPECT_FALSE(session().profile()->endpoint.contains("s3cr3t-token"));
    EXPECT_EQ(keyring.values.value(id + ":m3u_endpoint"), url);
    EXPECT_EQ(c().registry().profiles().first().endpoint, session().profile()->endpoint);
}

// An M3U address of an Xtream panel is tried as the account first.
TEST_F(SourceAdd, AnM3uAddressWithAnAccountIsTriedAsXtreamFirst) {
    struct Case {
        const char* what;
        // Sets the panel up for its row. It runs after the credentials were put back, so that it
        // can change them.
        std::function<void()> script;
        PlaylistType type;  // of the source that became active
        const char* error;  // or this error
    };
    // A wrong password is final, because the panel has answered and the playlist of the same
    // account would be no better. A panel that answers 503 has decided nothing, so the address is
    // then loaded as an ordinary playlist.
    const Case cases[] = {
        {"panel accepts", [&] { xtream.useCatalogFixtures(); }, PlaylistType::xtream, nullptr},
        {"panel refuses the password",
         [&] {
             xtream.useCatalogFixtures();
             xtream.setCredentials("user", "other");
         },
         PlaylistType::xtream, "sourceAuthFailed"},
        {"panel out of order",
         [&] {
             xtream.useCatalogFixtures();
             xtream.fail("", 503);
         },
         PlaylistType::m3u, nullptr},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        // The second row changes the panel's password to "other". Without this line the third row
        // would start from that password.
        xtream.setCredentials("user", "pass");
        t.script();
        xtream.http().route("/get.php", 200, playlist(5));
        const QString url = xtream.server() + "/get.php?username=user&password=pass&type=m3u_plus";
        const std::exception_ptr error = outcome(c().sources().addM3uUrl("Panel", url));
        if (t.error) {
            EXPECT_EQ(codeOf(error), t.error);
            EXPECT_FALSE(session().profile());
            // The refusal must end the add before the playlist is asked for.
            EXPECT_EQ(xtream.http().requestCount("/get.php"), 0);
            continue;
        }
        ASSERT_EQ(error, nullptr) << codeOf(error).toStdString();
        ASSERT_TRUE(session().profile());
        EXPECT_EQ(session().profile()->type, t.type);
        EXPECT_EQ(session().profile()->name, "Panel");
        // No secret in any saved address.
        EXPECT_FALSE(session().profile()->endpoint.contains("=pass")) << session().profile()->endpoint.toStdString();
    }
}

// A cancel while the catalog loads: the add ends at once and normally, leaving nothing.
TEST_F(SourceAdd, ACancelledAddEndsQuietlyAndLeavesNothing) {
    // Each of the three servers is made to hang in its own way, so that all the adds are still
    // loading when the cancel comes.
    test::FakeHttpServer files;
    test::FakeHttpServer::Route stalled;
    stalled.body = playlist(100);
    // Part of the body is sent and then nothing more, so the cancel hits a download that has
    // already begun.
    stalled.stallAfter = 100;
    stalled.chunkedTransfer = true;
    files.route("/list.m3u", stalled);
    xtream.useCatalogFixtures();
    xtream.stall("");
    test::FakeStalkerPortal portal;
    portal.hold("");
    struct Case {
        const char* what;
        std::function<QFuture<void>()> add;
        std::function<bool()> requested;
    };
    const Case cases[] = {
        {"M3U download",
         [&] { return c().sources().addM3uUrl("x", QString::fromStdString(files.urlText("/list.m3u?password=abc"))); },
         [&] { return files.requestCount("/list.m3u") > 0; }},
        {"Xtream account", [&] { return c().sources().addXtream("x", xtream.server(), "user", "pass"); },
         [&] { return xtream.requestCount("") > 0; }},
        {"portal",
         [&] { return c().sources().addStb("x", portal.portal("/stalker_portal/c/"), test::FakeStalkerPortal::kMac); },
         [&] { return !portal.requests().empty(); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        QFuture<void> add = t.add();
        // Waiting for the request makes sure that the cancel interrupts real network work and not
        // an add that has yet to send something.
        ASSERT_TRUE(test::waitUntil(t.requested));
        EXPECT_TRUE(c().sources().canCancelSourceAdd());
        EXPECT_TRUE(session().busy());
        // Returns whether there was an add to cancel, hence true here and false when it is called
        // again below.
        EXPECT_TRUE(c().sources().cancelSourceAdd());
        // At once: not busy, no progress, nothing more to cancel.
        EXPECT_FALSE(session().busy());
        EXPECT_FALSE(c().sources().sourceProgressLabel());
        EXPECT_FALSE(c().sources().canCancelSourceAdd());
        EXPECT_FALSE(c().sources().cancelSourceAdd());
        // The future still has to end, and without an exception: a cancel is the user's wish and
        // not shown as an error.
        EXPECT_EQ(outcome(add), nullptr);
        EXPECT_FALSE(session().profile());
        // The playlist address of the first row contains a password, so an entry written early
        // would be found here.
        EXPECT_TRUE(keyring.values.isEmpty());
        EXPECT_TRUE(c().registry().profiles().isEmpty());
        EXPECT_TRUE(c().stalker().sessions().isEmpty());  // a portal login is dropped
    }
    // The held portal requests are released only after the last row, as all rows share the
    // servers.
    portal.stopHolding();
    files.stop();
}

// ---- Local file ----

TEST_F(SourceAdd, ALocalFileBecomesActiveAndStartsItsAccountSync) {
    recordProgress();
    // The empty name is replaced by the default for local files, which is another one than that
    // for accounts.
    ASSERT_EQ(outcome(c().sources().addM3uFile(playlist(4), "")), nullptr);
    ASSERT_TRUE(session().profile());
    EXPECT_EQ(session().profile()->name, "Yerel Playlist");
    EXPECT_EQ(session().profile()->endpoint, "local-file");
    // A file names no panel: neither the sync nor an enrichment finds anything to ask.
    EXPECT_FALSE(session().profile()->lastSyncedAt);
    EXPECT_FALSE(c().store().isM3uEnrichmentDone(session().profile()->id));
    EXPECT_EQ(xtream.http().totalRequests(), 0);
    QList<double> fractions;
    for (const Seen& s : seen)
        if (s.progress) fractions.append(*s.progress);
    // 0.0 and 0.3 come from reading the file, 0.7 and 0.85 are the preparing and completing steps
    // of the activation of a local file.
    EXPECT_EQ(fractions, (QList<double>{0.0, 0.3, 0.7, 0.85}));
}

// ---- Portal ----

TEST_F(SourceAdd, APortalBecomesActiveWithItsMacAndPortalInTheKeyring) {
    test::FakeStalkerPortal portal;
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    // The MAC is typed with hyphens and in lower case. The keyring then holds it in the portal's
    // own spelling.
    ASSERT_EQ(outcome(c().sources().addStb("Portal", portal.portal("/stalker_portal/c/"), "00-1a-79-12-34-56")),
              nullptr);
    ASSERT_TRUE(session().profile());
    const PlaylistProfile active = *session().profile();
    EXPECT_EQ(active.type, PlaylistType::stb);
    // The profile is saved with no address at all. Where the portal is can be learned only from
    // the keyring entry.
    EXPECT_EQ(active.endpoint, "");
    EXPECT_EQ(keyring.values.value(active.id + ":stb_mac"), test::FakeStalkerPortal::kMac);
    EXPECT_EQ(keyring.values.value(active.id + ":stb_portal"), portal.endpoint());
    // No account sync for a portal: the saved profile stays as activated.
    ASSERT_TRUE(test::waitFor(c().store().profileSaveChain()));
    // Compares the whole profile, so any field that a sync had filled in later would be noticed.
    EXPECT_EQ(c().store().loadProfile()->toJson(), active.toJson());
    // The browser announces the sections of the movies and series once it tried them.
    EXPECT_TRUE(c().sources().takeStbAddMissingSections().has_value());
    // The first call has taken the announcement away. An empty optional means that there is
    // nothing to announce, unlike a set without sections.
    EXPECT_FALSE(c().sources().takeStbAddMissingSections().has_value());
}

TEST_F(SourceAdd, APortalReachedOnAnotherServerKeepsTheTypedAddress) {
    test::FakeStalkerPortal portal;
    portal.setData("itv", "get_genres", R"([{"id":"1","title":"News"}])");
    portal.setData("itv", "get_all_channels",
                   R"({"total_items":1,"data":[{"id":"10","name":"N1","tv_genre_id":"1"}]})");
    test::FakeHttpServer other;
    // A handshake sent to these goes on, with its query, to the portal's endpoint.
    portal.redirectToEndpoint(portal.http(), "/old/server/load.php");
    portal.redirectToEndpoint(other, "/stalker_portal/server/load.php");
    const QString typedOther = other.url("/stalker_portal/server/load.php").toString();
    // The stored address follows a redirect within the same server, so the endpoint is found
    // directly next time. When the redirect leads to another server, the typed address is kept and
    // the portal can move again.
    const struct {
        const char* what;
        QString typed;
        QString stored;
    } cases[] = {
        {"the handshake moved to another path of the same server", portal.portal("/old/server/load.php"),
         portal.endpoint()},
        {"the handshake moved to another server", typedOther, typedOther},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        ASSERT_EQ(outcome(c().sources().addStb("Portal", k.typed, "00-1a-79-12-34-56")), nullptr);
        ASSERT_TRUE(session().profile());
        EXPECT_EQ(keyring.values.value(session().profile()->id + ":stb_portal"), k.stored);
        // Stops the browser's background work before the next row makes a new controller.
        c().stbVod().stop();
    }
    // Shows that the second row really went by way of the other server; without it, the stored
    // address alone would not prove the redirect.
    EXPECT_GT(other.requestCount("/stalker_portal/server/load.php"), 0);
}

// ---- Refusals of the controller ----

TEST_F(SourceAdd, TheLimitCountsSavedSourcesThatAreNotDemos) {
    test::ScopedDemoHost demoHost;
    struct Case {
        int real;
        int demos;
        bool active;
        bool blocked;
    };
    // Five real sources block another add. Four with two demos do not, although six are saved,
    // because demos are not counted. Six without an active source do not block either.
    const Case cases[] = {{5, 0, true, true}, {4, 0, true, false}, {4, 2, true, false}, {6, 0, false, false}};
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.real << " real, " << t.demos << " demos");
        make();
        QList<PlaylistProfile> saved;
        // The first profiles are the real ones and the demos follow. With 4 and 2, s0 to s3 are
        // panels with different addresses, and s4 and s5 share the demo address.
        for (int i = 0; i < t.real + t.demos; ++i) {
            PlaylistProfile p;
            p.id = "s" + QString::number(i);
            p.name = p.id;
            p.type = i < t.real ? PlaylistType::xtream : PlaylistType::m3u;
            p.endpoint = i < t.real ? "http://panel" + QString::number(i) + ".example" : demoSourceUrl();
            saved.append(p);
        }
        c().registry().assign(saved);
        if (t.active) session().setProfile(saved.first());
        // The question a screen asks beforehand and the refusal of the add itself have to agree,
        // so both are checked against the same value.
        EXPECT_EQ(c().sources().sourceAddBlock().has_value(), t.blocked);
        const std::exception_ptr error = outcome(c().sources().addM3uFile(playlist(2), "neu"));
        EXPECT_EQ(codeOf(error), t.blocked ? "SourceAddBlockedException(limit)" : "");
        // In the last row no source is active at first, so the optional is tested before its name
        // is read.
        EXPECT_EQ(session().profile().has_value() && session().profile()->name == "neu", !t.blocked);
    }
}

TEST_F(SourceAdd, ASavedAccountIsReportedEvenAtTheLimitUnlessTheUserInsists) {
    xtream.useCatalogFixtures();
    ASSERT_EQ(outcome(c().sources().addXtream("A", xtream.server(), "user", "pass")), nullptr);
    const QString first = session().profile()->id;
    try {
        // The slash at the end does not make it another account. The exception carries the id of
        // the saved source, so a caller can lead the user to it.
        std::rethrow_exception(outcome(c().sources().addXtream("B", xtream.server() + "/", "user", "pass")));
    } catch (const SourceAlreadyAddedException& e) {
        EXPECT_EQ(e.profileId(), first);
        EXPECT_FALSE(e.passwordDiffers());
    } catch (...) {
        ADD_FAILURE() << "not reported as a duplicate";
    }
    EXPECT_EQ(session().profile()->id, first);
    // The last argument is the user's insistence. It turns the duplicate check off, and the same
    // account is saved a second time under a new id.
    ASSERT_EQ(outcome(c().sources().addXtream("B", xtream.server(), "user", "pass", true)), nullptr);
    EXPECT_NE(session().profile()->id, first);
    EXPECT_EQ(session().profile()->name, "B");
    EXPECT_EQ(c().registry().profiles().size(), 2);
}

TEST_F(SourceAdd, ANewerAddSupersedesARunningOneWhichEndsQuietly) {
    test::FakeHttpServer files;
    test::FakeHttpServer::Route stalled;
    // The server does not even send its headers, so the first add is still waiting when the second
    // one begins.
    stalled.stallHeaders = true;
    files.route("/slow.m3u", stalled);
    QFuture<void> first = c().sources().addM3uUrl("slow", QString::fromStdString(files.urlText("/slow.m3u")));
    ASSERT_TRUE(test::waitUntil([&] { return files.requestCount("/slow.m3u") == 1; }));
    // Starting an add while another runs is not refused: it takes over, and the older one loses
    // its right to change the active source.
    QFuture<void> second = c().sources().addM3uFile(playlist(2), "file");
    EXPECT_EQ(outcome(second), nullptr);
    ASSERT_TRUE(session().profile());
    EXPECT_EQ(session().profile()->name, "file");
    // Ends the held connection. The older add then finishes without an error, though its download
    // broke off, because it had already been overtaken.
    files.stop();
    EXPECT_EQ(outcome(first), nullptr);
    EXPECT_EQ(session().profile()->name, "file");
    EXPECT_EQ(c().registry().profiles().size(), 1);
    EXPECT_FALSE(session().busy());
}

// A second add that begins while the first one saves (its catalog and the watch state moved to its
// id are in place): the first ends quietly and puts back what it had put in place unless the
// second put its own there, and the second starts from the active source's own state. A later
// change of the watch list then belongs to the source that is active.
TEST_F(SourceAdd, AnAddOvertakenWhileItSavesLeavesTheActiveSourceItsCatalogAndWatchState) {
    // The three ways differ in how far the second add gets: refused by the panel, stopped at its
    // keyring write, or active in the end.
    enum class Second { failsToLoad, failsToSave, succeeds };
    struct Case {
        const char* what;
        Second second;
    };
    for (const Case k : {Case{"the second add fails to load", Second::failsToLoad},
                         Case{"the second add fails to save", Second::failsToSave},
                         Case{"the second add succeeds", Second::succeeds}}) {
        SCOPED_TRACE(k.what);
        make();
        xtream.useCatalogFixtures();
        test::FakeXtreamServer otherPanel;
        otherPanel.useCatalogFixtures();
        ASSERT_EQ(outcome(c().sources().addM3uFile(playlist(3), "Dosya")), nullptr);
        const QString active = session().profile()->id;
        const SharedMediaList before = c().catalogIndex().items();
        ASSERT_EQ(before->size(), 3u);
        const QString first = before->at(0)->id(), second = before->at(1)->id(), third = before->at(2)->id();
        // Puts one item in the watch list and another in the recent list, so both kinds of watch
        // state have to survive. The third stays unused until the change at the end.
        ASSERT_TRUE(test::waitFor(c().favorites().toggleWatchlist(first)));
        ASSERT_TRUE(test::waitFor(c().favorites().markPlayed(second)));

        // Catalog saves wait behind this until the second add is where the case wants it.
        auto hold = std::make_shared<QPromise<void>>();
        // The promise is shared with the queued job and stays open until finish() is called. Until
        // then the queue does not move on, which keeps the first add in the middle of its save.
        hold->start();
        (void)c().catalogStore().enqueue([hold] { return hold->future(); });
        QFuture<void> overtaken = c().sources().addXtream("Hesap", xtream.server(), "user", "pass");
        // The index showing other items is the sign that the add has put its catalog in place and
        // has reached the saving step.
        ASSERT_TRUE(test::waitUntil([&] { return c().catalogIndex().items() != before; }));
        // The add has not ended, so the session does not name its id yet. The favorites have
        // already moved to it and are the place to read it from.
        const QString overtakenId = c().favorites().sourceId().value_or(QString());
        ASSERT_NE(overtakenId, active);

        QFuture<void> next;
        // Predicts the id of the third add since make(): the local file took number 1 and the
        // overtaken account number 2. The failing key has to be known before the add starts.
        const QString nextId = QString::number(clock.nowMs() * 1000) + "_3";
        switch (k.second) {
            case Second::failsToLoad:
                // The outcome can be awaited at once, because an add refused while loading does
                // not reach the blocked catalog queue.
                next = c().sources().addXtream("Ret", xtream.server(), "someone", "wrong");
                EXPECT_NE(outcome(next), nullptr);
                break;
            case Second::failsToSave:
                keyring.failWrites.insert(nextId + ":password");
                // Uses a panel of its own, so this is another account than the one the overtaken
                // add is saving.
                next = c().sources().addXtream("İkinci", otherPanel.server(), "user", "pass");
                break;
            case Second::succeeds: next = c().sources().addM3uFile(playlist(2, "other.example"), "İkinci"); break;
        }
        if (k.second != Second::failsToLoad) {
            // The second add has loaded and is preparing its own activation before the first one
            // learns that it was overtaken.
            const double preparing = k.second == Second::succeeds ? 0.7 : 0.85;
            ASSERT_TRUE(test::waitUntil([&] { return c().sources().sourceProgress().value_or(0) >= preparing; }));
            test::spin(std::chrono::milliseconds(50));
        }
        // Lets the catalog queue go on, so the first add now finds out that it was overtaken.
        hold->finish();
        EXPECT_EQ(outcome(overtaken), nullptr);
        const std::exception_ptr nextError = outcome(next);
        // The ids of the next row are formed in the same way, so an entry left here could make a
        // write fail that should succeed.
        keyring.failWrites.clear();
        EXPECT_EQ(nextError == nullptr, k.second == Second::succeeds);
        EXPECT_FALSE(session().busy());

        if (k.second == Second::succeeds) {
            ASSERT_EQ(session().profile()->name, "İkinci");
            EXPECT_EQ(c().favorites().sourceId(), session().profile()->id);
            EXPECT_EQ(c().catalogIndex().items()->size(), 2u);
            // The first source's watch state waits under its own id.
            EXPECT_EQ(c().store().loadWatchlist(active), QStringList{first});
            EXPECT_EQ(c().store().loadParkedWatchData(active).recent, QStringList{second});
            EXPECT_EQ(c().registry().profiles().size(), 2);
        } else {
            ASSERT_EQ(session().profile()->id, active);
            EXPECT_EQ(c().catalogIndex().items(), before);
            EXPECT_EQ(c().favorites().sourceId(), active);
            EXPECT_EQ(c().favorites().watchlistIds(), QStringList{first});
            EXPECT_EQ(c().favorites().recentIds(), QStringList{second});
            // A change made afterwards shows where the favorites really write: it has to land
            // under the active source's id, behind the item that was there before.
            ASSERT_TRUE(test::waitFor(c().favorites().toggleWatchlist(third)));
            EXPECT_EQ(c().store().loadWatchlist(active), (QStringList{first, third}));
            // The recent list of the active source is read without an id. In the other branch the
            // same source is no longer active, so its list is read from the parked data under its
            // id.
            EXPECT_EQ(c().store().loadRecent(), QStringList{second});
            EXPECT_EQ(c().registry().profiles().size(), 1);
        }
        // Nothing of the overtaken add may remain under its id, whichever way the second add
        // ended: no watch state, registry entry, password or catalog file.
        EXPECT_FALSE(c().store().loadWatchlist(overtakenId).contains(third));
        EXPECT_FALSE(c().registry().contains(overtakenId));
        EXPECT_FALSE(keyring.values.contains(overtakenId + ":password"));
        EXPECT_TRUE(test::waitUntil([&] { return !catalogFiles().contains(overtakenId); }));
    }
}

}  // namespace
