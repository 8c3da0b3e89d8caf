/*
 * Exercises onboarding().activate(), which turns a prepared profile and its item list into the
 * active source. A test begins a busy operation, takes its stamp and passes it on with the
 * options; the resulting future holds true when the source became active and false when a reset or
 * a newer operation overtook it. The outcome is read back from the places that must agree:
 * session, registry, stores, catalog index, favorites and the fake keyring. Catalog deletion and
 * account sync go on after the future has ended, so the tests wait for them separately.
 */
#include "core/models/app_session.h"
#include "core/services/app/demo_source.h"
#include "core/services/app/source_registry.h"
#include "core/services/catalog/catalog_transforms.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/xtream/xtream_account.h"

#include "source_onboarding_fixture.h"
#include "support/demo_host.h"
#include "support/fake_xtream_server.h"
#include "support/items.h"
#include "support/qstring_printer.h"
#include "support/source_profiles.h"

using namespace oxlen;

namespace {

// An empty url is replaced by one derived from the id, so channel("c1") is named "Kanal c1" and
// its address ends in "c1.ts". The group is "News" in both cases, which the group count further
// down relies on.
MediaItemPtr channel(const QString& id, const QString& url = {}) {
    return test::channel(
        id,
        {.name = "Kanal " + id, .url = url.isEmpty() ? "http://stream.example/" + id + ".ts" : url, .group = "News"});
}

// Ids are the prefix followed by an index from zero: channels(3, "old") gives old0, old1 and old2.
// Tests put such ids in the watch list by name, so changing the numbering breaks them. A different
// prefix keeps the new source's items apart from the previous one's.
MediaList channels(int count, const QString& prefix = "c") {
    MediaList out;
    for (int i = 0; i < count; ++i) out.push_back(channel(prefix + QString::number(i)));
    return out;
}

// Takes the name before the type, unlike test::profileOf, and defaults to an Xtream panel, so that
// a test about names or ids needs to give only those two.
PlaylistProfile profileOf(const QString& id, const QString& name, PlaylistType type = PlaylistType::xtream,
                          const QString& endpoint = "http://panel.example") {
    return test::profileOf(id, type, endpoint, name);
}

class SourceActivation : public test::OnboardingFixture {
protected:
    // Activation of a profile as the add of a new busy operation would run it.
    bool activate(const PlaylistProfile& profile, MediaList items, ActivationOptions options = {}) {
        // The stamp has to be taken after the operation has begun, because it ties the activation
        // to that operation. Any beginBusyOperation() that follows makes the stamp outdated, which
        // is how the interruption tests below make an activation lose.
        session().beginBusyOperation();
        const OperationStamp add = session().operationStamp();
        return result(c().onboarding().activate(profile, std::move(items), add, std::move(options)));
    }
    std::exception_ptr activationError(const PlaylistProfile& profile, MediaList items,
                                       ActivationOptions options = {}) {
        session().beginBusyOperation();
        const OperationStamp add = session().operationStamp();
        return outcome(c().onboarding().activate(profile, std::move(items), add, std::move(options)));
    }
};

// The registry and the session are set by hand, then a source with the unsaved id "new" is
// activated under the name in question. The number added is the first free one: with "Ev" and "Ev
// 2" taken, "Ev" becomes "Ev 3".
TEST_F(SourceActivation, ANameTakenByASavedSourceGetsTheFirstFreeNumber) {
    struct Case {
        const char* what;
        QStringList saved;   // registry names; the first is the active source's
        QString activeName;  // its current name, when it differs from the registry
        QString name;
        bool upgradeInPlace;
        QString expected;
    };
    // Names are compared with their case, so "ev" beside "Ev" stays as it is. For the active
    // source the session's name counts and not the registry's: when it was renamed from "Eski" to
    // "Yeni", "Yeni" is taken and "Eski" is free again.
    const Case cases[] = {
        {"free", {"Ev"}, {}, "İş", false, "İş"},
        {"taken", {"Ev"}, {}, " Ev ", false, "Ev 2"},
        {"taken twice", {"Ev", "Ev 2"}, {}, "Ev", false, "Ev 3"},
        {"case counts", {"Ev"}, {}, "ev", false, "ev"},
        {"the active source's current name counts", {"Eski"}, "Yeni", "Yeni", false, "Yeni 2"},
        {"its older registry name does not", {"Eski"}, "Yeni", "Eski", false, "Eski"},
        {"an upgrade keeps its name", {"Ev"}, {}, "Ev", true, "Ev"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        QList<PlaylistProfile> saved;
        for (int i = 0; i < t.saved.size(); ++i) saved.append(profileOf("p" + QString::number(i), t.saved[i]));
        c().registry().assign(saved);
        // The active profile is a copy of the first saved one. Renaming only the copy makes
        // session and registry disagree, which the two rows with an activeName need.
        PlaylistProfile active = saved.first();
        if (!t.activeName.isEmpty()) active.name = t.activeName;
        session().setProfile(active);
        ActivationOptions options;
        options.upgradeInPlace = t.upgradeInPlace;
        // The name is trimmed here by the test, so " Ev " reaches activate() as "Ev" and collides
        // with the saved name.
        ASSERT_TRUE(activate(profileOf("new", t.name.trimmed()), channels(2), options));
        EXPECT_EQ(session().profile()->name, t.expected);
    }
}

// Activation reports two fractions, one for preparing and one for completing, and their values
// depend on where the source came from. A playlist address differs from a local file although both
// have the type m3u.
TEST_F(SourceActivation, ProgressGoesThroughPreparingAndCompletingByType) {
    struct Case {
        const char* what;
        PlaylistProfile profile;
        QList<double> fractions;
    };
    const Case cases[] = {
        {"local file", profileOf("f", "f", PlaylistType::m3u, "local-file"), {0.7, 0.85}},
        {"M3U address", profileOf("u", "u", PlaylistType::m3u, "http://lists.example/a.m3u"), {0.8, 0.9}},
        {"Xtream", profileOf("x", "x"), {0.85, 0.9}},
        {"portal", profileOf("s", "s", PlaylistType::stb, ""), {0.85, 0.9}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        QList<double> seen;
        // The notifier also fires for changes other than progress, so a value equal to the last
        // one is dropped. An empty progress is skipped as well, which keeps the clearing at the
        // end out of the list.
        QObject::connect(&c().state(), &ChangeNotifier::changed, [&] {
            if (const auto p = c().sources().sourceProgress(); p && (seen.isEmpty() || seen.last() != *p))
                seen.append(*p);
        });
        ActivationOptions options;
        options.skipM3uEnrichment = true;
        // A portal's address and MAC travel in the options, as its profile has an empty endpoint.
        if (t.profile.type == PlaylistType::stb)
            options.stb = StalkerAccount{"http://portal.example/c/", "00:1A:79:00:00:01"};
        ASSERT_TRUE(activate(t.profile, channels(3), options));
        EXPECT_EQ(seen, t.fractions);
    }
}

// Two decisions are checked apart from each other: what the account's liveOutput does to the
// profile's, and whether the account's other data replaces the profile's.
TEST_F(SourceActivation, TheAccountDecidesTheLiveOutputAndFillsTheAccountData) {
    // A fixed instant in UTC, so the comparison with the profile's expDate depends on neither the
    // clock nor the local time zone.
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1900000000000, Qt::UTC);
    struct Case {
        const char* what;
        std::optional<QDateTime> expDate;
        QString status;
        LiveOutputUpdate output;
        std::optional<QString> liveOutput;  // of the profile after activation
        bool accountCopied;
    };
    // An expiry or a status is enough for the account data to be copied: the third row has no
    // expiry, but its "Active" still brings the trial flag and the connection limit along. Only
    // when both are absent does the profile keep its own values.
    const Case cases[] = {
        {"m3u8 only clears", expiry, "Active", LiveOutputUpdate::clear, std::nullopt, true},
        {"ts without m3u8 sets ts", expiry, "Active", LiveOutputUpdate::ts, "ts", true},
        {"keep keeps", std::nullopt, "Active", LiveOutputUpdate::keep, "ts", true},
        {"no expiry and no status leaves the data", std::nullopt, "", LiveOutputUpdate::keep, "ts", false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        PlaylistProfile profile = profileOf("x", "x");
        // The profile starts with values that differ from the account's: trial against no trial,
        // "before" against "Active", 9 connections against 3. Each check below can therefore tell
        // a copied value from a kept one.
        profile.liveOutput = "ts";
        profile.isTrial = true;
        profile.status = "before";
        profile.maxConnections = 9;
        XtreamAccount account;
        account.expDate = t.expDate;
        account.status = t.status;
        account.isTrial = false;
        account.maxConnections = 3;
        account.activeConnections = 1;
        account.liveOutput = t.output;
        ActivationOptions options;
        options.account = account;
        ASSERT_TRUE(activate(profile, channels(1), options));
        const PlaylistProfile& active = *session().profile();
        EXPECT_EQ(active.liveOutput, t.liveOutput);
        EXPECT_EQ(active.status, t.accountCopied ? t.status : "before");
        // The profile began as a trial and the account says it is none, so the flag is true
        // exactly when nothing was copied.
        EXPECT_EQ(active.isTrial, !t.accountCopied);
        EXPECT_EQ(active.maxConnections, t.accountCopied ? 3 : 9);
        // The profile had no expiry to begin with. In the third row the data is copied but the
        // account has none either, so the expected value is empty there too.
        EXPECT_EQ(active.expDate, t.accountCopied ? t.expDate : std::nullopt);
        // The stored active profile is the same.
        EXPECT_EQ(c().store().loadProfile()->liveOutput, t.liveOutput);
    }
}

// After an activation the panel may be asked for the account data. The rows show what prevents it:
// an account that came with the options, a portal, the skip flag for playlists, or an endpoint
// that names no panel.
TEST_F(SourceActivation, AccountSyncOnlyForSourcesWithoutAnAccountOrACompletion) {
    test::FakeXtreamServer panel;
    panel.useCatalogFixtures();
    const QString playlist = panel.server("/get.php?username=user&password=pass&type=m3u");
    struct Case {
        const char* what;
        PlaylistProfile profile;
        ActivationOptions options;
        int syncs;  // account requests the panel gets afterwards
    };
    ActivationOptions withAccount;
    withAccount.account = XtreamAccount{};
    ActivationOptions stb;
    stb.stb = StalkerAccount{"http://portal.example/c/", "00:1A:79:00:00:01"};
    ActivationOptions m3uUrl;
    m3uUrl.skipM3uEnrichment = true;
    m3uUrl.skipM3uAccountSync = true;
    // Left at its defaults on purpose of the row: no flag holds the sync back, so its absence
    // comes from the "local-file" endpoint alone.
    ActivationOptions localFile;
    // Differs from m3uUrl only in leaving skipM3uAccountSync unset. The same playlist address is
    // used for both, so the flag alone makes the difference between no request and one.
    ActivationOptions panelPlaylist;
    panelPlaylist.skipM3uEnrichment = true;
    const Case cases[] = {
        {"Xtream with its account", profileOf("x", "x", PlaylistType::xtream, panel.server()), withAccount, 0},
        {"Xtream without", profileOf("x", "x", PlaylistType::xtream, panel.server()), {}, 1},
        {"portal", profileOf("s", "s", PlaylistType::stb, ""), stb, 0},
        {"M3U address from the add", profileOf("u", "u", PlaylistType::m3u, playlist), m3uUrl, 0},
        {"M3U address of a panel otherwise", profileOf("u", "u", PlaylistType::m3u, playlist), panelPlaylist, 1},
        {"local file: no panel to ask", profileOf("f", "f", PlaylistType::m3u, "local-file"), localFile, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        // Keys have the form id:field. The Xtream profile "x" gets its credentials from here,
        // while the playlist rows carry theirs in the query of the address.
        keyring.values.insert("x:username", test::FakeXtreamServer::kUser);
        keyring.values.insert("x:password", test::FakeXtreamServer::kPass);
        // The panel is shared by all rows and its counter goes on, so only the difference from
        // this value belongs to the current row.
        const int before = panel.requestCount("");
        ASSERT_TRUE(activate(t.profile, channels(2), t.options));
        if (t.syncs) {
            // The sync runs after the activation: its account data reaches the saved profile.
            ASSERT_TRUE(test::waitUntil([&] { return session().profile()->lastSyncedAt.has_value(); }));
            EXPECT_EQ(session().profile()->status, "Active");
            // The session's profile is updated before its save has necessarily ended. Reading the
            // store without waiting for the chain could still find the profile as it was before
            // the sync.
            ASSERT_TRUE(test::waitFor(c().store().profileSaveChain()));
            EXPECT_EQ(c().store().loadProfile()->status, "Active");
            EXPECT_EQ(c().store().loadProfile()->maxConnections, 2);
        } else {
            EXPECT_FALSE(session().profile()->lastSyncedAt);
        }
        EXPECT_EQ(panel.requestCount("") - before, t.syncs);
    }
}

// The previous source stays active with its catalog and watch state when the activation loses.
TEST_F(SourceActivation, AResetOrANewerOperationDuringTheWorkLeavesThePreviousSourceActive) {
    struct Case {
        const char* what;
        // Called on the test's own thread between the start of the activation and the wait for its
        // end.
        std::function<void()> interrupt;
    };
    // The lambdas look up session() when they are called, not when the table is built, so they
    // reach the session of the make() that ran for their row.
    const Case cases[] = {
        {"reset", [&] { session().enterReset(); }},
        {"newer busy operation", [&] { session().beginBusyOperation(); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        make();
        ASSERT_TRUE(activate(profileOf("old", "Eski"), channels(3, "old")));
        ASSERT_TRUE(test::waitFor(c().favorites().toggleWatchlist("old1")));
        const SharedMediaList before = c().catalogIndex().items();

        // Large enough to be normalised on a worker: the interruption lands while it runs.
        session().beginBusyOperation();
        // The activation is started directly instead of through activate(), which would wait for
        // the result and leave no moment for the interruption.
        const OperationStamp add = session().operationStamp();
        QFuture<bool> done = c().onboarding().activate(profileOf("new", "Yeni", PlaylistType::m3u, "local-file"),
                                                       channels(2500, "n"), add);
        t.interrupt();
        ASSERT_TRUE(settle(done));
        // Losing to another operation is no error: the future ends normally and holds false.
        EXPECT_FALSE(done.result());
        // Only the reset row has entered a reset, and it is left again here before the state is
        // compared. Entering and leaving are counted, so the two calls must stay paired.
        if (session().resetDepth() > 0) session().exitReset();
        EXPECT_EQ(session().profile()->id, "old");
        EXPECT_EQ(c().catalogIndex().items(), before);
        EXPECT_EQ(c().favorites().sourceId(), "old");
        EXPECT_TRUE(c().favorites().isInWatchlist("old1"));
        EXPECT_EQ(c().store().loadProfile()->id, "old");
        EXPECT_FALSE(c().registry().contains("new"));
        // The deletion is queued once the keyring's entries are gone.
        EXPECT_TRUE(test::waitUntil([&] { return catalogFiles() == QStringList{"old"}; }))
            << catalogFiles().join(',').toStdString();
    }
}

TEST_F(SourceActivation, AnM3uListOfAnySizeIsIndexedAndStoredAlike) {
    // A few items are worked out here, a large list on workers: the outcome is the same.
    for (const int size : {3, 2500}) {
        // 3 items take the direct way and 2500 the one through workers; the checks below are the
        // same for both.
        SCOPED_TRACE(size);
        make();
        MediaList items;
        for (int i = 0; i < size; ++i) {
            const QString n = QString::number(i);
            // Every address holds the same token and its own channel number, so the items stay
            // distinct while the text "abc" can be searched for in what was stored.
            items.push_back(channel("m" + n, "http://stream.example/play?token=abc&ch=" + n));
        }
        ASSERT_TRUE(activate(profileOf("m", "Liste", PlaylistType::m3u, "local-file"), items));

        CatalogIndex& index = c().catalogIndex();
        // The expectation is computed with the same transform the activation has to apply, from
        // the untouched list: activate() above was given a copy. Ids are later taken from here
        // too, and not from "m0" onwards, because the normalised items decide which ids the index
        // knows.
        const MediaList expected = normalizeM3u(items, {});
        // The size has to match before the loop, which reads the index at every position of the
        // expected list.
        ASSERT_EQ(index.items()->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(*(*index.items())[i], *expected[i]) << i;
        EXPECT_EQ(index.ofKind(MediaKind::live)->size(), std::size_t(size));
        EXPECT_EQ(index.countForGroup(MediaKind::live, "News"), size);
        const QString last = expected.back()->id();
        ASSERT_TRUE(index.byId(last));
        EXPECT_EQ(index.byId(last)->id(), last);

        // Stored items are compared by id only, because their addresses differ from the indexed
        // ones: the token must not be in the catalog file.
        const MediaList stored = test::await(c().store().loadCatalog("m"));
        ASSERT_EQ(stored.size(), expected.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            ASSERT_EQ(stored[i]->id(), expected[i]->id());
            ASSERT_FALSE(stored[i]->url().contains("abc")) << stored[i]->url().toStdString();
        }
    }
}

// A failed or overtaken profile save rolls back; what the stores had accepted for the new id (its
// catalog file above all) goes.
TEST_F(SourceActivation, AProfileSaveThatFailsOrIsOvertakenLeavesNoTraceOfTheNewId) {
    struct Case {
        const char* what;
        bool fails;  // else a newer operation begins while the secrets are written
    };
    // Both rows stop the activation at the same write, that of the password. One lets the write
    // fail, the other lets it succeed but begins a newer operation from within it.
    for (const Case t : {Case{"failed", true}, Case{"overtaken", false}}) {
        SCOPED_TRACE(t.what);
        make();
        ASSERT_TRUE(activate(profileOf("old", "Eski"), channels(3, "old")));
        ASSERT_TRUE(test::waitFor(c().favorites().toggleWatchlist("old2")));
        const SharedMediaList before = c().catalogIndex().items();
        bool catalogWritten = false;
        if (t.fails) {
            keyring.failWrites.insert("new:password");
            keyring.onWrite = {};
        } else {
            // Without this the failure set for the first row would also hit the second, which is
            // meant to lose only through the newer operation.
            keyring.failWrites.clear();
            // Runs for each keyring write and refers to a local variable, so it is taken out again
            // below before the iteration ends. It records whether the catalog file was already
            // there, which makes the later check on its removal meaningful.
            keyring.onWrite = [&](const QString& key) {
                catalogWritten = catalogFileExists("new");
                if (key == "new:password") session().beginBusyOperation();
            };
        }
        ActivationOptions options;
        // The credentials are what brings the keyring writes about; the keys hooked above are
        // written because of them.
        options.username = "user";
        options.password = "pass";
        session().beginBusyOperation();
        const OperationStamp add = session().operationStamp();
        QFuture<bool> done = c().onboarding().activate(profileOf("new", "Yeni"), channels(4, "n"), add, options);
        ASSERT_TRUE(settle(done));
        bool failed = false;
        // result() rethrows what the future holds. A failed save arrives as an exception, an
        // overtaken one as a plain false, and the flag tells the two apart.
        try {
            EXPECT_FALSE(done.result());
        } catch (const std::exception&) {
            failed = true;
        }
        keyring.onWrite = {};
        EXPECT_EQ(failed, t.fails);
        if (!t.fails) {
            EXPECT_TRUE(catalogWritten);  // the file was there when the activation lost
        }
        EXPECT_EQ(session().profile()->id, "old");
        EXPECT_EQ(c().store().loadProfile()->id, "old");
        EXPECT_FALSE(c().registry().contains("new"));
        // The previous catalog and watch state are back: by the owner, or by the overtaken
        // activation because the newer operation put nothing of its own in their place.
        EXPECT_EQ(c().catalogIndex().items(), before);
        EXPECT_EQ(c().favorites().sourceId(), "old");
        EXPECT_TRUE(c().favorites().isInWatchlist("old2"));
        // The deletion is queued once the keyring's entries are gone.
        EXPECT_TRUE(test::waitUntil([&] { return catalogFiles() == QStringList{"old"}; }))
            << catalogFiles().join(',').toStdString();
        // The user name is checked as well as the password: its own write was not made to fail, so
        // it has to be removed by the rollback.
        EXPECT_FALSE(keyring.values.contains("new:username"));
        EXPECT_FALSE(keyring.values.contains("new:password"));
    }
}

// The upgrade's in-place activation: the new id takes the old one's place, name and stored data;
// the old id's secrets and catalog file go.
TEST_F(SourceActivation, AnInPlaceActivationMovesTheOldSourcesDataToTheNewId) {
    // The old source must be in the registry with a neighbour, so that the resulting order and the
    // kept name can be read from the list afterwards.
    c().registry().assign(
        {profileOf("a", "Önce"), profileOf("old", "Liste", PlaylistType::m3u, "http://lists.example/l.m3u")});
    ActivationOptions first;
    first.skipM3uEnrichment = true;
    ASSERT_TRUE(
        activate(profileOf("old", "Liste", PlaylistType::m3u, "http://lists.example/l.m3u"), channels(3, "o"), first));
    // Gives the old id an extra list and a keyring entry of its own. The list has to move to the
    // new id, while the keyring entry has to disappear.
    c().store().saveExtraLists("old", R"({"v":1,"lists":[{"id":"l1","name":"Akşam","ids":["o1"],"createdAt":1}]})");
    test::await(c().store().saveM3uEndpoint("old", "http://lists.example/l.m3u?password=x"));
    // Makes sure there is a file to delete; otherwise the wait for its absence at the end would
    // succeed without proving anything.
    ASSERT_TRUE(catalogFileExists("old"));

    ActivationOptions upgrade;
    upgrade.upgradeInPlace = true;
    upgrade.username = "user";
    upgrade.password = "pass";
    // The name equals that of the saved source. An ordinary activation would number it "Liste 2",
    // but in place it keeps "Liste".
    ASSERT_TRUE(activate(profileOf("new", "Liste"), channels(3, "o"), upgrade));
    EXPECT_EQ(session().profile()->id, "new");
    QStringList order;
    for (const PlaylistProfile& p : c().registry().profiles()) order.append(p.id + ":" + p.name);
    EXPECT_EQ(order, (QStringList{"a:Önce", "new:Liste"}));
    EXPECT_TRUE(c().store().loadExtraLists("new").has_value());
    EXPECT_FALSE(c().store().loadExtraLists("old").has_value());
    EXPECT_TRUE(test::waitUntil([&] { return !catalogFileExists("old"); }));
    EXPECT_TRUE(catalogFileExists("new"));
    EXPECT_FALSE(keyring.values.contains("old:m3u_endpoint"));
    EXPECT_EQ(keyring.values.value("new:password"), "pass");
}

// The same steps run twice and differ only in a download that belongs to the demo. Without one,
// adding a real source removes the demo with its catalog file and lists; with one, all of it
// stays.
TEST_F(SourceActivation, ARealSourceReplacesSavedDemosThatHoldNoDownloads) {
    test::ScopedDemoHost demoHost;
    for (const bool downloaded : {false, true}) {
        SCOPED_TRACE(downloaded ? "with a completed download" : "without downloads");
        make();
        // The endpoint from demoSourceUrl() is what sets this profile apart from an ordinary
        // playlist.
        PlaylistProfile demo = profileOf("demo", "Oxlen Demo", PlaylistType::m3u, demoSourceUrl());
        ActivationOptions options;
        options.skipM3uEnrichment = true;
        ASSERT_TRUE(activate(demo, channels(2, "d"), options));
        c().store().saveExtraLists("demo",
                                   R"({"v":1,"lists":[{"id":"l1","name":"Liste","ids":["d1"],"createdAt":1}]})");
        std::vector<DownloadRecord> records;
        // The record names "demo" as its source and points to a file that really exists, written
        // and closed before the download controller reads the records.
        if (downloaded) {
            const QString folder = QDir(folders.cache).filePath("downloads");
            QDir().mkpath(folder);
            const QString path = QDir(folder).filePath("d1.ts");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("ts");
            file.close();
            records.emplace_back(DownloadRecordFields{channel("d1"), path, clock.now(), QString("demo")});
        }
        test::await(c().downloadController().initialize(std::move(records), {}));
        // Confirms that the controller accepted the record, since the outcome of the whole case
        // hangs on it.
        ASSERT_EQ(c().downloadController().downloads().size(), downloaded ? 1u : 0u);

        ASSERT_EQ(outcome(c().sources().addM3uFile("#EXTM3U\n#EXTINF:-1,Bir\nhttp://stream.example/1.ts\n", "Gerçek")),
                  nullptr);
        EXPECT_EQ(session().profile()->name, "Gerçek");
        EXPECT_EQ(c().registry().contains("demo"), downloaded);
        EXPECT_EQ(c().profiles().size(), downloaded ? 2 : 1);
        // The removal of the catalog file is queued work, so the queue is emptied before looking
        // at the folder.
        drainCatalogJobs();
        EXPECT_EQ(catalogFileExists("demo"), downloaded);
        EXPECT_EQ(c().store().loadExtraLists("demo").has_value(), downloaded);
    }
}

}  // namespace
