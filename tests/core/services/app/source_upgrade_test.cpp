/*
 * Exercises the move of a playlist to the account on the panel behind it. A probe takes the
 * account from the playlist's address and asks a fake panel for its channels; if enough of the
 * user's items are found there, the source becomes an account under a new id and takes the watch
 * state and lists along. The fixture activates a playlist "m" with channels c1 to cn, which the
 * panel knows as live-1 to live-n. Several tests let another operation cut in at a chosen moment
 * and check that the playlist then keeps everything and that nothing remains under the new id.
 */
#include "core/models/app_session.h"
#include "core/models/source_types.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_registry.h"
#include "core/services/downloads/download_controller.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/storage/catalog_store.h"

#include "source_onboarding_fixture.h"
#include "support/fake_xtream_server.h"
#include "support/qstring_printer.h"
#include "support/source_profiles.h"

#include <atomic>
#include <thread>

using namespace oxlen;

namespace {

PlaylistProfile playlistProfile(const QString& id, const QString& name, const QString& endpoint) {
    return test::profileOf(id, PlaylistType::m3u, endpoint, name);
}

// The panel's live list as its player API answers it: channel n has stream id n.
QByteArray liveStreams(const QList<int>& streamIds) {
    // Builds a JSON array by hand. A size above 1 means that an entry already follows the opening
    // bracket, so a comma is due: {1, 2} gives two objects with one comma between them, and an
    // empty list gives "[]".
    QByteArray out = "[";
    for (int id : streamIds) {
        if (out.size() > 1) out += ',';
        out += R"({"num":)" + QByteArray::number(id) + R"(,"name":"Kanal )" + QByteArray::number(id) +
               R"(","stream_type":"live","stream_id":)" + QByteArray::number(id) + R"(,"category_id":"1"})";
    }
    return out + "]";
}

// Both ends are included: range(1, 3) is 1, 2, 3. A start beyond the end gives an empty list.
QList<int> range(int from, int to) {
    QList<int> out;
    for (int i = from; i <= to; ++i) out.append(i);
    return out;
}

// Every test gets a fresh panel and a fresh controller. Tests with several rows call make for a
// new controller, but the panel stays, with its replies and its request counts; rows therefore set
// their replies again and compare counts by difference.
class SourceUpgrade : public test::OnboardingFixture {
protected:
    // The reply to a request without an action, which is the account itself. Tests count these
    // requests with requestCount("") to see whether a probe ran.
    SourceUpgrade() { panel.setFixture("", "account.json"); }

    // The defaults are the account the panel accepts; another password makes it refuse.
    QString playlistUrl(const QString& user = "user", const QString& pass = "pass") const {
        return panel.server("/get.php?username=" + user + "&password=" + pass + "&type=m3u_plus");
    }
    QString channelId(int n) const { return "c" + QString::number(n); }

    // The active playlist "m" of the panel's account: channels c1..cn, each the panel's stream n,
    // its full address in the keyring, its user lists loaded.
    void addPlaylist(int channels, const QString& address = {}, const QString& name = "Liste") {
        // An empty address stands for the panel's own playlist with the accepted account.
        const QString full = address.isEmpty() ? playlistUrl() : address;
        MediaList items;
        for (int n = 1; n <= channels; ++n) {
            MediaItemData d;
            d.id = channelId(n);
            d.name = "Kanal " + QString::number(n);
            d.kind = MediaKind::live;
            // Name and address both carry the number n, as the panel's stream n does, while the id
            // "cn" differs from the panel's "live-n". Whatever names an item by its id therefore
            // has to be translated when the source moves.
            d.url = panel.server("/live/user/pass/" + QString::number(n) + ".ts");
            d.group = "Haber";
            items.push_back(makeItem(d));
        }
        // An address with an account goes to the keyring in full and into the profile only masked;
        // an address without one is kept in the profile as it is.
        const bool secrets = LocalStore::hasSensitiveUrl(full);
        if (secrets) {
            ASSERT_TRUE(test::waitFor(c().store().saveM3uEndpoint("m", full)));
        }
        ActivationOptions options;
        // Activation must not ask the panel for the account itself: the tests expect exactly one
        // such request after one probe.
        options.skipM3uEnrichment = true;
        options.skipM3uAccountSync = true;
        // The stamp is taken after the operation has begun. Taken before, it would describe the
        // state this call has just replaced, and the activation would count as overtaken.
        session().beginBusyOperation();
        const OperationStamp add = session().operationStamp();
        QFuture<bool> done = c().onboarding().activate(
            playlistProfile("m", name, secrets ? LocalStore::maskSensitiveUrl(full) : full), items, add, options);
        ASSERT_TRUE(settle(done));
        ASSERT_TRUE(done.result());
        c().notify(AppDomain::source);
        // The lists load after the notification. Waiting until the ids of "m" are known keeps a
        // later probe from meeting lists that are still loading.
        ASSERT_TRUE(test::waitUntil([&] {
            return c()
                .extraLists()
                .knownIdsOf("m", [&](const QString& id) { return c().catalogIndex().byId(id); })
                .has_value();
        }));
    }
    void watchlist(const QList<int>& channels) {
        // This toggles, so each channel may be named once only; a second time would take it off
        // the list again. The order of the calls is the order the tests expect in the watchlist.
        for (int n : channels) ASSERT_TRUE(test::waitFor(c().favorites().toggleWatchlist(channelId(n))));
    }
    // Uses the profile and stamp of this moment, so whatever changes the session afterwards
    // overtakes the probe. A profile has to be active.
    QFuture<void> startProbe() {
        return c().onboarding().maybeStartM3uUpgradeProbe(*session().profile(), session().stamp());
    }
    void probe() { ASSERT_TRUE(settle(startProbe())); }
    // Goes by the type of the active profile, since the id of the new source is not known
    // beforehand.
    bool upgraded() const {
        const auto& active = controller->session().profile();
        return active && active->type == PlaylistType::xtream;
    }
    // Every status the screens could read, in order, without repeats.
    void recordStatuses() {
        // Connected to the state of the current controller, so it has to be called again after
        // make. Changes are announced for many reasons, hence the check that drops a status equal
        // to the last one.
        QObject::connect(&c().state(), &ChangeNotifier::changed, [this] {
            const std::optional<SourceUpgradeStatus> now = c().sources().sourceUpgradeStatus();
            if (now && (statuses.isEmpty() || statuses.last() != *now)) statuses.append(*now);
        });
    }
    // The playlist the panel exports for the account: channels 1..n.
    QByteArray exportedPlaylist(int channels) const {
        // With four channels against the three activated by addPlaylist, the size of the catalog
        // tells whether a refresh has replaced it.
        QByteArray out = "#EXTM3U\n";
        for (int n = 1; n <= channels; ++n)
            out += "#EXTINF:-1 group-title=\"Haber\",Kanal " + QByteArray::number(n) + "\n" +
                   panel.server("/live/user/pass/" + QString::number(n) + ".ts").toUtf8() + "\n";
        return out;
    }
    // Catalog saves queued from now on wait until the promise finishes.
    std::shared_ptr<QPromise<void>> holdCatalogSaves() {
        // Puts a job in the queue whose future stays open until the caller finishes the promise;
        // the saves behind it wait for it. Promise and job share ownership, so the promise lives
        // as long as either needs it. The caller has to finish it, or those saves stay waiting.
        auto hold = std::make_shared<QPromise<void>>();
        hold->start();
        (void)c().catalogStore().enqueue([hold] { return hold->future(); });
        return hold;
    }
    QList<SourceUpgradeStatus> statuses;
    test::FakeXtreamServer panel;
};

TEST_F(SourceUpgrade, OnlyAPlaylistAddressWithAnAccountInClearStartsAProbe) {
    const struct {
        const char* what;
        QString address;  // empty: the panel's playlist
        bool localFile;
        bool busy;  // an add or refresh runs
        bool probed;
    } cases[] = {
        {"the panel's playlist", {}, false, false, true},
        {"a playlist without an account", panel.server("/list.m3u"), false, false, false},
        {"a local file", {}, true, false, false},
        {"an address with secret markers", panel.server("/get.php?username=***&password=***"), false, false, false},
        {"while another operation is busy", {}, false, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        // The panel counts on across the rows, so only the difference from here says whether this
        // row's probe asked it.
        const int asked = panel.requestCount("");
        if (k.localFile) {
            ActivationOptions options;
            session().beginBusyOperation();
            const OperationStamp add = session().operationStamp();
            QFuture<bool> done =
                c().onboarding().activate(playlistProfile("m", "Dosya", kLocalFileEndpoint), {}, add, options);
            ASSERT_TRUE(settle(done));
            // Even a stored account does not make a file a panel's playlist.
            ASSERT_TRUE(test::waitFor(c().store().saveM3uEndpoint("m", playlistUrl())));
        } else {
            addPlaylist(3, k.address);
        }
        // Set explicitly in both cases, as activation began a busy operation of its own just
        // before.
        session().setBusy(k.busy);
        probe();
        EXPECT_EQ(panel.requestCount("") - asked, k.probed ? 1 : 0);
        // Holds for the probed row too: the panel lists no channels here, so there is nothing to
        // move to.
        EXPECT_EQ(session().profile()->id, "m");
    }
}

TEST_F(SourceUpgrade, ASecondProbeOfTheSourceWhileOneRunsDoesNothing) {
    addPlaylist(3);  // the panel lists no channel: the playlist stays
    QFuture<void> first = startProbe();
    QFuture<void> second = startProbe();
    // Finished as soon as it is returned, without waiting for the first probe; the panel is asked
    // once for both calls.
    EXPECT_TRUE(second.isFinished());
    ASSERT_TRUE(settle(first));
    EXPECT_EQ(panel.requestCount(""), 1);
    EXPECT_EQ(session().profile()->id, "m");
    // Once it has ended the source can be probed again.
    probe();
    EXPECT_EQ(panel.requestCount(""), 2);
}

TEST_F(SourceUpgrade, APanelThatRefusesOrListsNothingLeavesThePlaylistAsItIs) {
    // The first row offers a full channel list, so only the refused account can stop the upgrade;
    // the second accepts the account, so only the empty list can.
    const struct {
        const char* what;
        QString address;
        QByteArray live;
    } cases[] = {
        {"credentials refused", playlistUrl("user", "wrong"), liveStreams({1, 2, 3})},
        {"an empty catalog", playlistUrl(), "[]"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        panel.setBody("get_live_streams", k.live);
        addPlaylist(3, k.address);
        // Called after addPlaylist, so that only what the probe announces is recorded.
        recordStatuses();
        probe();
        EXPECT_EQ(session().profile()->id, "m");
        EXPECT_EQ(session().profile()->type, PlaylistType::m3u);
        EXPECT_EQ(c().registry().profiles().size(), 1);
        EXPECT_TRUE(keyring.values.contains("m:m3u_endpoint"));
        // Nothing is announced: neither a probe under way nor that the playlist stays.
        EXPECT_TRUE(statuses.isEmpty());
        EXPECT_FALSE(c().sources().sourceUpgradeStatus());
        EXPECT_FALSE(c().onboarding().upgradeHandoverInProgress());
    }
}

// The switch is played by hand on the session alone, so the registry and the favorites still
// belong to "m" afterwards. Any change to them must therefore have come from the overtaken probe.
TEST_F(SourceUpgrade, AProbeOvertakenByASwitchTouchesNothing) {
    panel.setBody("get_live_streams", liveStreams(range(1, 3)));
    addPlaylist(3);
    watchlist({1});
    QFuture<void> done = startProbe();
    // What a switch does while the panel is asked: another profile under new generations.
    const PlaylistProfile other = playlistProfile("y", "Başka", "http://lists.example/y.m3u");
    session().beginBusyOperation();
    session().setProfile(other);
    session().bumpProfile();
    c().onboarding().clearUpgradeState();
    ASSERT_TRUE(settle(done));
    EXPECT_EQ(session().profile()->id, "y");
    EXPECT_EQ(c().registry().profiles().size(), 1);
    EXPECT_EQ(c().registry().profiles().first().id, "m");
    EXPECT_EQ(c().favorites().sourceId(), "m");
    EXPECT_EQ(c().favorites().watchlistIds(), QStringList{channelId(1)});
    // Lets queued saves and deletions finish before the files are listed; otherwise a file written
    // late by the probe would be missed.
    drainCatalogJobs();
    EXPECT_EQ(catalogFiles(), QStringList{"m"});
    EXPECT_TRUE(keyring.values.contains("m:m3u_endpoint"));
    EXPECT_FALSE(c().onboarding().upgradeHandoverInProgress());
}

TEST_F(SourceUpgrade, ThePlaylistBecomesTheAccountInItsPlaceWithItsNameWatchStateAndLists) {
    panel.setBody("get_live_streams", liveStreams(range(1, 4)));
    // "m" is then placed between two other sources. If it were first or last, an upgrade that
    // removed the playlist and added the account at that end would look the same as one that keeps
    // the place.
    c().registry().assign({playlistProfile("a", "Önce", "http://lists.example/a.m3u")});
    addPlaylist(4);
    c().registry().assign({playlistProfile("a", "Önce", "http://lists.example/a.m3u"), *session().profile(),
                           playlistProfile("z", "Sonra", "http://lists.example/z.m3u")});
    // Watchlist, recent items and resume position each use channels of their own, so a value that
    // lands in the wrong place shows.
    watchlist({1, 2});
    ASSERT_TRUE(test::waitFor(c().favorites().markPlayed(channelId(3))));
    ASSERT_TRUE(test::waitFor(c().favorites().saveResumePosition(channelId(4), 60000, false)));
    QFuture<SavedList> list = c().extraLists().create("Akşam", channelId(2));
    ASSERT_TRUE(test::waitFor(list));
    const QString listId = list.result().id;
    recordStatuses();

    probe();

    ASSERT_TRUE(upgraded());
    const PlaylistProfile active = *session().profile();
    EXPECT_NE(active.id, "m");
    EXPECT_EQ(active.name, "Liste");
    EXPECT_EQ(active.endpoint, panel.server());
    EXPECT_EQ(active.status, "Active");  // the account's data
    EXPECT_EQ(active.maxConnections, 2);
    EXPECT_TRUE(active.expDate.has_value());
    EXPECT_TRUE(active.lastSyncedAt.has_value());
    // The new id stands exactly where "m" stood, with its neighbours untouched.
    QStringList order;
    for (const PlaylistProfile& p : c().registry().profiles()) order.append(p.id);
    EXPECT_EQ(order, (QStringList{"a", active.id, "z"}));
    EXPECT_EQ(c().store().loadProfile()->id, active.id);

    // The watch state and the lists name the panel's items.
    EXPECT_EQ(c().favorites().sourceId(), active.id);
    // Channel c1 is now live-1 and c2 is live-2, in the same order, in memory and in the store.
    EXPECT_EQ(c().favorites().watchlistIds(), (QStringList{"live-1", "live-2"}));
    EXPECT_EQ(c().store().loadWatchlist(active.id), (QStringList{"live-1", "live-2"}));
    EXPECT_EQ(c().favorites().recentIds(), QStringList{"live-3"});
    EXPECT_EQ(c().favorites().resumePosition("live-4"), 60000);
    // The lists are loaded again on this notification, so the check below waits for them instead
    // of reading at once.
    c().notify(AppDomain::source);
    ASSERT_TRUE(test::waitUntil([&] { return c().extraLists().byId(listId).has_value(); }));
    EXPECT_EQ(c().extraLists().byId(listId)->items, QStringList{"live-2"});
    EXPECT_TRUE(c().catalogIndex().byId("live-1"));
    EXPECT_FALSE(c().catalogIndex().byId(channelId(1)));

    // The playlist's own traces are gone; the account's secrets are stored.
    EXPECT_TRUE(test::waitUntil([&] { return catalogFiles() == QStringList{active.id}; }));
    EXPECT_FALSE(keyring.values.contains("m:m3u_endpoint"));
    EXPECT_EQ(keyring.values.value(active.id + ":username"), "user");
    EXPECT_EQ(keyring.values.value(active.id + ":password"), "pass");
    EXPECT_EQ(catalogFiles(), QStringList{active.id});
    EXPECT_TRUE(c().store().loadWatchlist(QString("m")).isEmpty());

    // One entry only: nothing is announced while the probe runs, just the result.
    EXPECT_EQ(statuses, QList<SourceUpgradeStatus>{SourceUpgradeStatus::upgraded});
    EXPECT_EQ(c().sources().sourceUpgradeStatus(), SourceUpgradeStatus::upgraded);
    EXPECT_FALSE(c().onboarding().upgradeHandoverInProgress());
}

// None of the three channels is on the panel, but neither is there any watch state that could be
// lost, so the share of items found does not count.
TEST_F(SourceUpgrade, APlaylistWithoutWatchStateIsUpgradedWheneverThePanelListsSomething) {
    panel.setBody("get_live_streams", liveStreams({90}));  // none of the playlist's channels
    addPlaylist(3);
    probe();
    EXPECT_TRUE(upgraded());
}

// Ten channels are on the watchlist and the panel lists channels 1 to 8, then 1 to 7: eight of ten
// pass, seven of ten do not. After the refusal the watchlist must still name c1, not live-1.
TEST_F(SourceUpgrade, EightOfTenListedItemsFoundOnThePanelAreEnoughSevenAreNot) {
    for (const int found : {8, 7}) {
        SCOPED_TRACE(found);
        make();
        panel.setBody("get_live_streams", liveStreams(range(1, found)));
        addPlaylist(10);
        watchlist(range(1, 10));
        probe();
        EXPECT_EQ(upgraded(), found == 8);
        if (found == 7) {
            EXPECT_EQ(c().favorites().watchlistIds().first(), channelId(1));
        }
    }
}

TEST_F(SourceUpgrade, AnOpenPlayerOrAPendingDownloadKeepsThePlaylist) {
    const struct {
        const char* what;
        bool player;  // else a download of the playlist waits
    } cases[] = {{"a player opened during the probe", true}, {"a pending download", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        make();
        // The count before the probe. The difference checked later shows that the panel was asked
        // in both rows, so the playlist is kept by a check made after the answer and not by
        // skipping the probe.
        const int listed = panel.requestCount("get_live_streams");
        panel.setBody("get_live_streams", liveStreams(range(1, 3)));
        addPlaylist(3);
        if (!k.player) {
            MediaItemData d;
            d.id = "film";
            d.name = "Film";
            d.kind = MediaKind::movie;
            d.url = panel.server("/movie/user/pass/9.mp4");
            const MediaItemPtr film = makeItem(d);
            DownloadController::InitializeOptions owners;
            // The download is given to "m" explicitly, because it has to belong to the source that
            // would be moved.
            owners.pendingOwners = std::vector<PendingDownload>{{film, QString("m")}};
            ASSERT_TRUE(test::waitFor(c().downloadController().initialize({}, {film}, owners)));
        }
        QFuture<void> done = startProbe();
        // Opened after the probe has started, so looking for a player only at the start would not
        // be enough.
        if (k.player) c().playback().playerOpened();
        ASSERT_TRUE(settle(done));
        EXPECT_EQ(panel.requestCount("get_live_streams") - listed, 1);  // the panel did answer
        EXPECT_FALSE(upgraded());
        EXPECT_EQ(session().profile()->id, "m");
        EXPECT_TRUE(keyring.values.contains("m:m3u_endpoint"));
    }
}

// What the adoption wrote under the new id goes when it cannot finish: its watchlist, its copy of
// the lists, its secrets and catalog file; the watch state is the playlist's again.
TEST_F(SourceUpgrade, AnAdoptionThatFailsOrIsOvertakenLeavesNothingUnderTheNewId) {
    // Both rows stop the adoption at the same point, the saving of the account: one by an error,
    // the other by a newer operation.
    struct Case {
        const char* what;
        bool fails;  // else a newer operation begins while the account is saved
    };
    for (const Case k : {Case{"the keyring refuses the account", true}, Case{"overtaken", false}}) {
        SCOPED_TRACE(k.what);
        make();
        panel.setBody("get_live_streams", liveStreams(range(1, 3)));
        addPlaylist(3);
        watchlist({1, 2});
        QFuture<SavedList> list = c().extraLists().create("Akşam", channelId(2));
        ASSERT_TRUE(test::waitFor(list));

        QString newId;
        bool handingOver = false;
        // Starts with the value that would fail the check below, so a rename that had not answered
        // at once inside the hook would show.
        SourceRenameResult rename = SourceRenameResult::renamed;
        // The keyring calls this on each read. The first user name read for a source other than
        // "m" is the adoption at work, after the watch state has begun to move; that is where the
        // test cuts in.
        keyring.onRead = [&](const QString& key) {
            // Passes over every call after the first hit, the playlist's own keys, and any key
            // that is not a user name.
            if (!newId.isEmpty() || key.startsWith("m:") || !key.endsWith(":username")) return;
            // The id is the part before the first colon: "x:username" gives "x". There is no other
            // way to learn the new id, as the adoption never becomes active here.
            newId = key.section(':', 0, 0);
            handingOver = c().onboarding().upgradeHandoverInProgress();
            QFuture<SourceRenameResult> renamed = c().sources().renameSource("m", "Yeni ad");
            if (renamed.isFinished()) rename = renamed.result();
            if (k.fails)
                keyring.failWrites.insert(key);
            else
                session().beginBusyOperation();
        };
        probe();
        // The hook refers to locals of this loop pass, so it is removed before they go out of
        // scope and before the checks read anything.
        keyring.onRead = {};
        keyring.failWrites.clear();

        // Without this the checks below would pass for an adoption that never started, since
        // nothing can be found under an empty id.
        ASSERT_FALSE(newId.isEmpty());
        EXPECT_TRUE(handingOver);
        EXPECT_EQ(rename, SourceRenameResult::busy);  // while the watch state moves
        EXPECT_FALSE(c().onboarding().upgradeHandoverInProgress());
        EXPECT_EQ(session().profile()->id, "m");
        EXPECT_EQ(c().store().loadProfile()->id, "m");
        EXPECT_FALSE(c().registry().contains(newId));
        EXPECT_EQ(c().favorites().sourceId(), "m");
        EXPECT_EQ(c().favorites().watchlistIds(), (QStringList{channelId(1), channelId(2)}));
        EXPECT_EQ(c().store().loadWatchlist(QString("m")), (QStringList{channelId(1), channelId(2)}));
        EXPECT_TRUE(c().catalogIndex().byId(channelId(1)));  // the playlist's own catalog
        EXPECT_FALSE(c().catalogIndex().byId("live-1"));
        EXPECT_FALSE(c().sources().sourceUpgradeStatus());

        // The deletions follow the keyring's and the lists' queued work.
        EXPECT_TRUE(test::waitUntil([&] { return catalogFiles() == QStringList{"m"}; }));
        EXPECT_TRUE(test::waitUntil([&] {
            return c().store().loadWatchlist(newId).isEmpty() && !c().store().loadExtraLists(newId).has_value();
        }));
        EXPECT_TRUE(c().store().loadExtraLists("m").has_value());
        // A user name or password left under the new id would show here, whatever that id is.
        for (const QString& key : keyring.values.keys()) EXPECT_TRUE(key.startsWith("m:")) << key.toStdString();
    }
}

// A file is added in the middle of the handover, when the watch state is already under the new id.
// The add has to park that state for the playlist, in the playlist's item ids, and not for an
// account that is never finished.
TEST_F(SourceUpgrade, AnAddDuringTheHandoverWinsAndThePlaylistKeepsItsWatchState) {
    panel.setBody("get_live_streams", liveStreams(range(1, 3)));
    addPlaylist(3);
    watchlist({1, 2});
    ASSERT_TRUE(test::waitFor(c().favorites().markPlayed(channelId(3))));
    std::optional<QFuture<void>> added;
    QString newId;
    keyring.onRead = [&](const QString& key) {
        // The add must start once only; it reads keys of other sources itself, so the first
        // condition also keeps the hook from calling itself again.
        if (added || key.startsWith("m:") || !key.endsWith(":username")) return;
        newId = key.section(':', 0, 0);
        added = c().sources().addM3uFile("#EXTM3U\n#EXTINF:-1,Yerel\nhttp://local.example/1.ts\n", "Dosya");
    };
    probe();
    keyring.onRead = {};
    ASSERT_TRUE(added);
    ASSERT_EQ(outcome(*added), nullptr);

    ASSERT_TRUE(session().profile());
    EXPECT_EQ(session().profile()->name, "Dosya");
    // The half-finished account never reached the registry, so the playlist is still there to go
    // back to.
    EXPECT_FALSE(c().registry().contains(newId));
    EXPECT_TRUE(c().registry().contains("m"));
    EXPECT_EQ(c().favorites().sourceId(), session().profile()->id);
    // The playlist's watch state waits under its own id, in its own item ids.
    EXPECT_EQ(c().store().loadWatchlist(QString("m")), (QStringList{channelId(1), channelId(2)}));
    // The played channel is parked as c3, not as live-3: the ids were translated back before
    // parking.
    EXPECT_EQ(c().store().loadParkedWatchData("m").recent, QStringList{channelId(3)});
    EXPECT_TRUE(c().store().loadWatchlist(newId).isEmpty());
    EXPECT_FALSE(c().onboarding().upgradeHandoverInProgress());
}

TEST_F(SourceUpgrade, TheBannerShowsOnlyForTheUpgradedSourceUntilItIsClosedOrLeft) {
    panel.setBody("get_live_streams", liveStreams(range(1, 3)));
    addPlaylist(3);
    probe();
    ASSERT_TRUE(upgraded());
    const PlaylistProfile upgradedSource = *session().profile();
    ASSERT_EQ(c().sources().sourceUpgradeStatus(), SourceUpgradeStatus::upgraded);

    // Another source active: not shown; the switch clears it, so switching back shows nothing.
    const PlaylistProfile file = playlistProfile("other", "Dosya", kLocalFileEndpoint);
    MediaItemData d;
    d.id = "f1";
    d.name = "Yerel";
    d.kind = MediaKind::live;
    d.url = "http://local.example/1.ts";
    // The file source has no server to load from, so its catalog must already be stored for the
    // switch to have something to show.
    ASSERT_TRUE(test::waitFor(c().store().saveCatalog(file.id, {makeItem(d)})));
    // A switch finds its target in the registry, so both sources have to be listed.
    c().registry().assign({upgradedSource, file});
    QFuture<SourceSwitchResult> away = c().sources().switchSource(file.id);
    ASSERT_TRUE(settle(away));
    ASSERT_EQ(away.result(), SourceSwitchResult::switched);
    EXPECT_FALSE(c().sources().sourceUpgradeStatus());
    QFuture<SourceSwitchResult> back = c().sources().switchSource(upgradedSource.id);
    ASSERT_TRUE(settle(back));
    ASSERT_EQ(back.result(), SourceSwitchResult::switched);
    EXPECT_EQ(session().profileId(), upgradedSource.id);
    // Coming back does not revive the status: it was cleared when the source was left, not merely
    // hidden.
    EXPECT_FALSE(c().sources().sourceUpgradeStatus());

    // Closed by the user, gone when a refresh of the source begins or when it is edited.
    enum class End { closed, refreshed, edited };
    for (const End end : {End::closed, End::refreshed, End::edited}) {
        SCOPED_TRACE(int(end));
        make();
        panel.setBody("get_live_streams", liveStreams(range(1, 3)));
        addPlaylist(3);
        probe();
        ASSERT_EQ(c().sources().sourceUpgradeStatus(), SourceUpgradeStatus::upgraded);
        // Taken just before the action, so the comparison below counts only the changes that
        // action announced.
        const qint64 changes = c().state().changeCount();
        switch (end) {
            case End::closed: c().sources().dismissSourceUpgradeStatus(); break;
            // Calls only the step that clears the status, not a whole refresh, so that its silence
            // can be checked by itself.
            case End::refreshed: c().onboarding().clearCompletedUpgradeStatusFor(session().profileId()); break;
            case End::edited:
                ASSERT_EQ(outcome(c().sources().updateProfile("Yeni", session().profileId())), nullptr);
                break;
        }
        EXPECT_FALSE(c().sources().sourceUpgradeStatus());
        // An edit announces changes of its own, so its count says nothing about the status and is
        // not compared.
        if (end != End::edited) {
            EXPECT_EQ(c().state().changeCount() > changes, end == End::closed);  // a refresh tells later
        }
    }
}

TEST_F(SourceUpgrade, AGuideRequestDuringTheProbeWaitsForItsOutcome) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "the playlist stays" : "upgraded");
        make();
        // An empty channel list makes the probe keep the playlist; with three channels it
        // upgrades, as there is no watch state to weigh.
        panel.setBody("get_live_streams", kept ? QByteArray("[]") : liveStreams(range(1, 3)));
        addPlaylist(3);
        const int asked = panel.requestCount("get_live_streams");
        // Started through the controller and not through startProbe, because this way the library
        // knows of the probe and can let the guide wait for it.
        c().startUpgradeProbe(*session().profile(), session().stamp());
        EXPECT_TRUE(c().library().hasUpgradeProbe("m"));
        QFuture<std::optional<TvGuideSource>> guide = c().library().tvGuideSource();
        // Only the guide is waited for. That the checks below already see the outcome of the probe
        // proves that the guide did not answer before it.
        ASSERT_TRUE(settle(guide));
        EXPECT_EQ(upgraded(), !kept);
        EXPECT_EQ(panel.requestCount("get_live_streams") - asked, 1);  // the probe ran before the guide was answered
        // The playlist's guide comes from its full address; a source that became the account
        // gets none from this request.
        ASSERT_EQ(guide.result().has_value(), kept);
        if (kept) {
            EXPECT_EQ(guide.result()->m3uUrl, playlistUrl());
        }
        // The entry of the probe may go a moment after the guide was answered, so this waits
        // instead of checking once.
        EXPECT_TRUE(test::waitUntil([&] { return !c().library().hasUpgradeProbe("m"); }));
    }
}

// A refresh that begins while the upgrade's commit saves (the account's catalog and the watch state
// moved to the new id are in place) overtakes it: the playlist keeps its own catalog and watch
// state whether the refresh then fails to load, fails to save and rolls back, or commits its own.
TEST_F(SourceUpgrade, ARefreshDuringTheUpgradesCommitLeavesThePlaylistItsCatalogAndWatchState) {
    enum class Refresh { failsToLoad, failsToSave, commits };
    struct Case {
        const char* what;
        Refresh refresh;
    };
    for (const Case k :
         {Case{"the refresh fails to load", Refresh::failsToLoad},
          Case{"the refresh fails to save", Refresh::failsToSave}, Case{"the refresh commits", Refresh::commits}}) {
        SCOPED_TRACE(k.what);
        make();
        panel.setBody("get_live_streams", liveStreams(range(1, 3)));
        if (k.refresh == Refresh::failsToLoad)
            panel.http().route("/get.php", 404, "gone");
        else
            panel.http().route("/get.php", 200, exportedPlaylist(4));
        addPlaylist(3);
        watchlist({1, 2});
        // Keeps the list itself, not a copy. The later comparison then asks for the very same list
        // back, not just for one with equal content.
        const SharedMediaList playlistItems = c().catalogIndex().items();
        if (k.refresh == Refresh::failsToSave) {
            const QString file = QDir(folders.support).filePath(LocalStore::catalogFileName("m"));
            // The file has to go first, as a directory cannot be created where a file stands. The
            // folder inside keeps the directory from being empty, so the save cannot replace it.
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QDir().mkpath(file + "/held"));  // no file can take the directory's place
        }

        // Has to come before the probe: the commit then stops at its catalog save, with the new
        // catalog and the moved watch state already in memory.
        const std::shared_ptr<QPromise<void>> hold = holdCatalogSaves();
        QFuture<void> probed = startProbe();
        // The panel's items in the catalog, and favorites that no longer name "m", show that the
        // commit has reached that point.
        ASSERT_TRUE(test::waitUntil([&] { return c().catalogIndex().byId("live-1") != nullptr; }));
        ASSERT_NE(c().favorites().sourceId(), "m");
        panel.setBody("get_live_streams", "[]");  // the probe after the refresh finds nothing to move to
        QFuture<void> refreshed = c().sources().refresh();
        // Runs the event loop briefly, so that the refresh gets under way while the commit is
        // still held.
        test::spin(std::chrono::milliseconds(50));
        hold->finish();
        ASSERT_TRUE(settle(probed));
        // An outcome of nullptr means the refresh ended without an error, which must be so in
        // exactly the row that commits.
        EXPECT_EQ(outcome(refreshed) == nullptr, k.refresh == Refresh::commits);

        EXPECT_FALSE(upgraded());
        EXPECT_EQ(session().profile()->id, "m");
        if (k.refresh == Refresh::commits)
            EXPECT_EQ(c().catalogIndex().items()->size(), 4u);
        else
            EXPECT_EQ(c().catalogIndex().items(), playlistItems);
        EXPECT_FALSE(c().catalogIndex().byId("live-1"));
        EXPECT_EQ(c().favorites().sourceId(), "m");
        EXPECT_EQ(c().favorites().watchlistIds(), (QStringList{channelId(1), channelId(2)}));
        EXPECT_EQ(c().store().loadWatchlist(QString("m")), (QStringList{channelId(1), channelId(2)}));
        EXPECT_EQ(c().registry().profiles().size(), 1);
        EXPECT_TRUE(c().registry().contains("m"));
        EXPECT_FALSE(c().onboarding().upgradeHandoverInProgress());
    }
}

// The other order: an upgrade whose panel answers while a refresh of the playlist runs commits
// nothing, and the refresh's catalog stands.
TEST_F(SourceUpgrade, AnUpgradeAnsweredWhileARefreshRunsLeavesThePlaylistToTheRefresh) {
    panel.setBody("get_live_streams", liveStreams(range(1, 3)));
    addPlaylist(3);
    watchlist({1, 2});
    const SharedMediaList playlistItems = c().catalogIndex().items();
    // The playlist's download waits until the probe has ended (or the case has).
    struct Release {
        // Shared and atomic, because the server's handler reads it while the test sets it and may
        // still hold it when the test has ended.
        std::shared_ptr<std::atomic<bool>> go = std::make_shared<std::atomic<bool>>(false);
        // An assertion that fails leaves the test early; this still lets a waiting handler go, so
        // the server is not kept waiting when it shuts down.
        ~Release() { *go = true; }
    } release;
    panel.http().route(test::FakeHttpServer::Where{"/get.php", {}},
                       [go = release.go, body = exportedPlaylist(4)](const test::FakeHttpServer::Request&) {
                           // Looks every 10 ms and gives up after 2000 rounds, about 20 seconds,
                           // so the reply comes even if nothing releases it.
                           for (int i = 0; i < 2000 && !*go; ++i)
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                           test::FakeHttpServer::Route reply;
                           reply.body = body;
                           return reply;
                       });

    const int asked = panel.requestCount("get_live_streams");
    QFuture<void> probed = startProbe();
    // Fixes the order: the refresh starts only after the probe's request for the channels has
    // reached the panel.
    ASSERT_TRUE(test::waitUntil([&] { return panel.requestCount("get_live_streams") > asked; }));
    QFuture<void> refreshed = c().sources().refresh();
    // The probe ends while the playlist's download is still held, so what follows shows the state
    // it leaves with the refresh running: the old list, unchanged, and the favorites still on "m".
    ASSERT_TRUE(settle(probed));
    EXPECT_FALSE(upgraded());
    EXPECT_EQ(c().catalogIndex().items(), playlistItems);
    EXPECT_EQ(c().favorites().sourceId(), "m");
    EXPECT_FALSE(c().onboarding().upgradeHandoverInProgress());

    panel.setBody("get_live_streams", "[]");  // the probe after the refresh finds nothing to move to
    *release.go = true;
    EXPECT_EQ(outcome(refreshed), nullptr);
    EXPECT_EQ(session().profile()->id, "m");
    // Four channels are the refresh's own catalog; three would mean that the old one stayed.
    EXPECT_EQ(c().catalogIndex().items()->size(), 4u);
    EXPECT_FALSE(c().catalogIndex().byId("live-1"));
    EXPECT_EQ(c().favorites().sourceId(), "m");
    EXPECT_EQ(c().favorites().watchlistIds(), (QStringList{channelId(1), channelId(2)}));
    EXPECT_EQ(c().registry().profiles().size(), 1);
    for (const QString& key : keyring.values.keys()) EXPECT_TRUE(key.startsWith("m:")) << key.toStdString();
}

}  // namespace
