/*
 * Checks how the store saves the active profile with its secrets, keeps the registry of sources
 * and hands the live watch state from one source to another. The tests seed the fixture's
 * preferences and keyring, run store operations and compare both what the store loads back and the
 * raw values left behind. Saves return futures and must be awaited, while registry and migration
 * calls act at once. Failures are injected through the fixture's refuse and fail sets, and the
 * keyring log shows the order of secret operations. In the watch slot owner a leading ">" marks a
 * hand-over that has begun but not ended.
 */
#include "store_fixture.h"

#include "support/qstring_printer.h"

using namespace oxlen;

namespace {

using test::await;
using test::profile;

class Profiles : public test::StoreFixture {
protected:
    // The error a finished save failed with, as text ("" when it succeeded).
    QString failureOf(QFuture<void> save) {
        // Awaiting rethrows what the save failed with, so the returned text tells the cases apart:
        // a commit test that turned false, a refused preference write or a keyring error. An
        // exception of another type is not caught here and fails the calling test.
        try {
            await(save);
            return {};
        } catch (const ProfileSaveSupersededException& e) {
            return e.what();
        } catch (const StorageStateError& e) {
            return e.message();
        } catch (const SecureStoreError&) {
            return "secure store";
        }
    }
};

TEST_F(Profiles, ASaveWritesSecretsThenTheProfile) {
    EXPECT_EQ(failureOf(store.saveProfile(
                  profile("a"), [] { return true; }, QString("u"), QString("p"))),
              "");
    // Keyring keys are the profile id, a colon and the secret's name, so two sources never share
    // an entry.
    EXPECT_EQ(keyring.values.value("a:username"), "u");
    EXPECT_EQ(keyring.values.value("a:password"), "p");
    const std::optional<PlaylistProfile> loaded = store.loadProfile();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->id, "a");
    EXPECT_EQ(loaded->name, "Kaynak a");
    // Secret names are listed; their values never reach the preferences.
    const QSet<QString> names = await(store.secureKeyNameLister()());
    EXPECT_EQ(names, (QSet<QString>{"a:username", "a:password"}));
    // Lists are joined with "|" to make them searchable, and flags or numbers become an empty text
    // that can't match.
    for (const PreferenceValue& v : prefs.values) {
        const QString text = std::holds_alternative<QString>(v)       ? std::get<QString>(v)
                             : std::holds_alternative<QStringList>(v) ? std::get<QStringList>(v).join('|')
                                                                      : QString();
        // The password is the single letter p, which also occurs inside ordinary words such as
        // "password". So only a quoted "p", as JSON would hold it, or a list entry that is exactly
        // p counts as a leak.
        EXPECT_FALSE(text.contains("\"p\"") || text.split('|').contains("p")) << text;
    }
}

TEST_F(Profiles, WithoutUserNameAndPasswordOnlyTheProfileIsWritten) {
    // An older password is in place to show that leaving out a secret means "leave it alone", not
    // "delete it".
    keyring.values.insert("a:password", "old");
    EXPECT_EQ(failureOf(store.saveProfile(profile("a", PlaylistType::m3u), [] { return true; })), "");
    // The log also records reads, so an empty one means the keyring wasn't touched at all.
    EXPECT_TRUE(keyring.log.isEmpty());
    EXPECT_TRUE(store.loadProfile());
    EXPECT_EQ(keyring.values.value("a:password"), "old");
}

TEST_F(Profiles, ASaveWhoseCommitTestIsFalseFromTheStartWritesNothing) {
    EXPECT_EQ(failureOf(store.saveProfile(
                  profile("a"), [] { return false; }, QString("u"), QString("p"))),
              "ProfileSaveSupersededException");
    // The commit test is asked before the first keyring read; otherwise the log would hold at
    // least "read a:username".
    EXPECT_TRUE(keyring.log.isEmpty());
    EXPECT_TRUE(prefs.values.isEmpty());
}

TEST_F(Profiles, ASaveSupersededWhileItsSecretsAreWrittenRestoresThemAndLeavesTheProfile) {
    prefs.values.insert("active_profile", QString::fromUtf8(profile("old").toJson()));
    keyring.values.insert("a:username", "previous user");
    bool wanted = true;
    // The first secret write makes the commit test false, so the save loses its right to commit
    // halfway through, after it has already changed the keyring.
    keyring.onWrite = [&](const QString&) { wanted = false; };
    EXPECT_EQ(failureOf(store.saveProfile(
                  profile("a"), [&] { return wanted; }, QString("u"), QString("p"))),
              "ProfileSaveSupersededException");
    // Undoing depends on what was there before: the user name had a value and gets it back, while
    // the password had none and must be absent afterwards.
    EXPECT_EQ(keyring.values.value("a:username"), "previous user");
    EXPECT_FALSE(keyring.values.contains("a:password"));
    EXPECT_EQ(store.loadProfile()->id, "old");
}

TEST_F(Profiles, ARefusedProfileWriteRemovesTheNewProfileAndRestoresTheSecrets) {
    keyring.values.insert("a:stb_mac", "00:1A:79:00:00:01");
    // Only the profile's key is refused, so both secrets are written successfully and the failure
    // comes at the last step, when there is most to undo.
    prefs.refuseWrites.insert("active_profile");
    EXPECT_EQ(
        failureOf(store.saveStbProfile(
            profile("a", PlaylistType::stb), [] { return true; }, "00:1A:79:00:00:02", "http://portal.example/c/")),
        "Profil kaydedilemedi.");
    EXPECT_FALSE(prefs.values.contains("active_profile"));
    EXPECT_FALSE(keyring.values.contains("a:stb_portal"));
    EXPECT_EQ(keyring.values.value("a:stb_mac"), "00:1A:79:00:00:01");
    // Each secret is read before it is written, because the old value is needed for the undo. Here
    // the portal had none, so it is deleted again, and the MAC had one ending in 01, so that is
    // written back over 02.
    EXPECT_EQ(keyring.log, (QStringList{"read a:stb_portal", "write a:stb_portal", "read a:stb_mac", "write a:stb_mac",
                                        "delete a:stb_portal", "write a:stb_mac"}));
}

TEST_F(Profiles, AKeyringFailureRestoresWhatWasWrittenAndAFailedRestoreIsReported) {
    // The user name is written first and had no earlier value, so undoing it takes a delete. With
    // that delete failing as well, two errors occur in one save and only one can be thrown.
    keyring.failWrites.insert("a:password");
    keyring.failDeletes.insert("a:username");
    EXPECT_EQ(failureOf(store.saveProfile(
                  profile("a"), [] { return true; }, QString("u"), QString("p"))),
              "secure store");
    EXPECT_FALSE(prefs.values.contains("active_profile"));
    // The user name could not be deleted again: reported, and the save's own failure is thrown.
    EXPECT_EQ(failures.codes, QStringList{"storage_write_failed"});
}

TEST_F(Profiles, NoKeyringMeansNoSaveAndNoFallback) {
    keyring.unavailable = true;
    EXPECT_EQ(failureOf(store.saveProfile(
                  profile("a"), [] { return true; }, QString("u"), QString("p"))),
              "secure store");
    EXPECT_FALSE(prefs.values.contains("active_profile"));
    // Without a keyring, reading throws instead of giving empty credentials, so a caller can tell
    // "not stored" from "can't be read".
    EXPECT_THROW(await(store.credentials("a")), SecureStoreError);
}

TEST_F(Profiles, QueuedSavesRunInOrderAndAFailureDoesNotBlockTheNext) {
    // The first save must meet this refusal, which the second save's commit test lifts. That gives
    // the expected results only if the second commit test isn't asked until the first save has
    // failed; if the saves overlapped, the first could succeed.
    prefs.refuseWrites.insert("active_profile");
    QFuture<void> first = store.saveProfile(
        profile("a"), [] { return true; }, QString("u1"));
    QFuture<void> second = store.saveProfile(
        profile("b"),
        [&] {
            prefs.refuseWrites.clear();
            return true;
        },
        QString("u2"));
    EXPECT_EQ(failureOf(second), "");
    EXPECT_EQ(failureOf(first), "Profil kaydedilemedi.");
    EXPECT_EQ(store.loadProfile()->id, "b");
    EXPECT_EQ(keyring.log.first(), "read a:username");
    // The chain still comes to its end although one of the saves in it failed.
    EXPECT_TRUE(test::waitFor(store.profileSaveChain()));
}

TEST_F(Profiles, AnUnreadableProfileIsNothingAndALegacyOneIsSavedInItsCurrentForm) {
    prefs.values.insert("active_profile", QStringLiteral("{not json"));
    // A broken active profile gives no value and doesn't throw, unlike a broken registry.
    EXPECT_EQ(store.loadProfile(), std::nullopt);
    prefs.values.insert("active_profile", QStringLiteral(R"({"id":"a","name":"N","type":"m3u","endpoint":"e",)"
                                                         R"("updatedAt":"2024-01-01T00:00:00.000Z","epgUrl":"x"})"));
    // Loading has a side effect here: a profile stored with the old epgUrl field is written back
    // without it, so the raw text changes although nothing called a save.
    ASSERT_TRUE(store.loadProfile());
    EXPECT_FALSE(prefs.text("active_profile")->contains("epgUrl"));
}

TEST_F(Profiles, TheRegistryKeepsOrderFirstThenStoredOrderAndDropsWhatIsUnusable) {
    auto json = [](const QString& id) { return QString::fromUtf8(profile(id).toJson()); };
    // From the order come b and a; the number 5, the second b and "ghost", which has no item, are
    // skipped. Items the order doesn't name follow, which adds c. Item d is dropped because the
    // profile inside it has the id "other", and e because it is no object. The result is b, a, c.
    prefs.values.insert("profiles_v1", R"({"order":["b","a",5,"b","ghost"],"items":{"a":)" + json("a") + R"(,"b":)" +
                                           json("b") + R"(,"c":)" + json("c") + R"(,"d":)" + json("other") +
                                           R"(,"e":7}})");
    const auto registry = store.loadSourceRegistry();
    ASSERT_TRUE(registry);
    QStringList ids;
    for (const PlaylistProfile& p : *registry) ids.append(p.id);
    EXPECT_EQ(ids, (QStringList{"b", "a", "c"}));
}

TEST_F(Profiles, AnUnreadableRegistryIsAFormatError) {
    // The texts are, in turn, an array at the top, a missing order, items that are no object, and
    // no JSON at all. All of them throw, while an absent key gives no value, so callers can tell a
    // damaged list from a first start.
    for (const char* text : {"[]", R"({"items":{}})", R"({"order":[],"items":[]})", "nope"}) {
        prefs.values.insert("profiles_v1", QString::fromUtf8(text));
        try {
            store.loadSourceRegistry();
            ADD_FAILURE() << text;
        } catch (const StorageFormatError& e) {
            EXPECT_EQ(e.message(), "Kaynak listesi okunamadı.");
        }
    }
    prefs.values.remove("profiles_v1");
    EXPECT_EQ(store.loadSourceRegistry(), std::nullopt);
}

TEST_F(Profiles, TheRegistryRoundTripsAndARefusedWriteIsAStateError) {
    store.saveSourceRegistry({profile("x"), profile("y")});
    // The raw text is compared, so key order matters: "order" comes before "items", the reverse of
    // the sorted order a QJsonObject would write.
    EXPECT_TRUE(prefs.text("profiles_v1")->startsWith(R"({"order":["x","y"],"items":{"x":{)"));
    EXPECT_EQ(store.loadSourceRegistry()->size(), 2);
    prefs.refuseWrites.insert("profiles_v1");
    try {
        store.saveSourceRegistry({});
        ADD_FAILURE();
    } catch (const StorageStateError& e) {
        EXPECT_EQ(e.message(), "Kaynak listesi kaydedilemedi.");
    }
}

TEST_F(Profiles, TheFallbackFollowsTheWatchSlotOwner) {
    prefs.values.insert("active_profile", QStringLiteral("broken"));
    store.saveSourceRegistry({profile("p"), profile("q")});
    // With no slot owner stored, the first source of the registry is taken.
    EXPECT_EQ(store.fallbackForUnreadableProfile()->id, "p");
    // The ">" of an unfinished hand-over is ignored, so the owner still resolves to q.
    prefs.values.insert("watch_slot_owner", QStringLiteral(">q"));
    EXPECT_EQ(store.fallbackForUnreadableProfile()->id, "q");
    // An owner that isn't registered gives nothing; the first source is not used in its place.
    prefs.values.insert("watch_slot_owner", QStringLiteral("z"));
    EXPECT_EQ(store.fallbackForUnreadableProfile(), std::nullopt);
    prefs.values.insert("profiles_v1", QStringLiteral("[]"));
    EXPECT_EQ(store.fallbackForUnreadableProfile(), std::nullopt);
    prefs.values.remove("active_profile");
    EXPECT_EQ(store.fallbackForUnreadableProfile(), std::nullopt);
}

QStringList idsOf(const QList<PlaylistProfile>& list) {
    QStringList ids;
    for (const PlaylistProfile& p : list) ids.append(p.id);
    return ids;
}

TEST_F(Profiles, MigrateWithoutRegistryRegistersTheActiveSourceAndGivesItTheSlot) {
    EXPECT_EQ(idsOf(store.migrateSources(profile("a"))), QStringList{"a"});
    EXPECT_EQ(idsOf(*store.loadSourceRegistry()), QStringList{"a"});
    EXPECT_EQ(store.loadWatchSlotOwner(), "a");
}

TEST_F(Profiles, MigrateReplacesTheOwnerByAnUnregisteredActiveSourceWhichAdoptsTheLiveState) {
    store.saveSourceRegistry({profile("p"), profile("q")});
    store.saveWatchSlotOwner("p");
    store.saveRecent({"r1"});
    // The unregistered source takes the owner's place in the list: p, q becomes a, q. The live
    // recent list isn't moved or cleared and from now on counts as a's, and nothing is parked for
    // p since it is no longer registered.
    EXPECT_EQ(idsOf(store.migrateSources(profile("a"))), (QStringList{"a", "q"}));
    EXPECT_EQ(idsOf(*store.loadSourceRegistry()), (QStringList{"a", "q"}));
    EXPECT_EQ(store.loadWatchSlotOwner(), "a");
    EXPECT_EQ(store.loadRecent(), QStringList{"r1"});
    EXPECT_FALSE(prefs.contains("recent_p"));
}

TEST_F(Profiles, MigrateParksTheOwnersStateAndRestoresTheActiveSources) {
    store.saveSourceRegistry({profile("a"), profile("p")});
    store.saveWatchSlotOwner("p");
    store.saveRecent({"p-recent"});
    store.saveResumePositions({{"p-item", 1200}});
    store.saveParkedWatchData("a", {{"a-recent"}, {{"a-item", 5}}, {"a-watched"}});
    QStringList owners;
    // The hook serves as a recorder: it sees a write before it takes effect and lets it through by
    // returning false. The values it collects are therefore the ones about to be replaced, p and
    // then >a, which proves the owner went from p over >a to a. It reads the stored owner without
    // a check, so an owner must exist before it is set.
    prefs.refuseWrite = [&](const QString& key) {
        if (key == "watch_slot_owner") owners.append(std::get<QString>(*prefs.value("watch_slot_owner")));
        return false;
    };
    EXPECT_EQ(idsOf(store.migrateSources(profile("a"))), (QStringList{"a", "p"}));
    EXPECT_EQ(owners, (QStringList{"p", ">a"}));
    EXPECT_EQ(store.loadWatchSlotOwner(), "a");
    // The live state goes under p before a's parked state replaces it. No watched ids were saved
    // for p, so that part is parked empty.
    EXPECT_EQ(store.loadParkedWatchData("p"), (ParkedWatchData{{"p-recent"}, {{"p-item", 1200}}, {}}));
    EXPECT_EQ(store.loadRecent(), QStringList{"a-recent"});
    EXPECT_EQ(store.loadResumePositions(), (ResumePositions{{"a-item", 5}}));
    EXPECT_EQ(store.loadWatchedIds(), QStringList{"a-watched"});
}

TEST_F(Profiles, MigrateAfterAnInterruptedHandOverRestoresWithoutParking) {
    store.saveSourceRegistry({profile("a")});
    // With ">a" stored, the live lists may be a half-finished restore and belong to no source.
    // Parking them would keep a mixture, so the restore is simply repeated from a's parked data
    // and "half-written" is discarded.
    store.saveWatchSlotOwner(">a");
    store.saveRecent({"half-written"});
    store.saveParkedWatchData("a", {{"a-recent"}, {}, {}});
    store.migrateSources(profile("a"));
    EXPECT_EQ(store.loadRecent(), QStringList{"a-recent"});
    EXPECT_EQ(store.loadWatchSlotOwner(), "a");
    EXPECT_FALSE(prefs.contains("recent_>a"));
}

TEST_F(Profiles, MigrateWithAnUnreadableRegistryNeverWritesIt) {
    prefs.values.insert("profiles_v1", QStringLiteral("[]"));
    EXPECT_EQ(idsOf(store.migrateSources(profile("a"))), QStringList{"a"});
    // The damaged text stays as it was, since writing a new registry with only the active source
    // would destroy whatever could still be recovered from it.
    EXPECT_EQ(prefs.text("profiles_v1"), "[]");
}

TEST_F(Profiles, ARefusedRestoreFailsTheMigrationAndKeepsTheOwner) {
    store.saveSourceRegistry({profile("a")});
    store.saveWatchSlotOwner(">a");
    // One refused key makes the restore fail partway. The owner has to stay ">a", because that
    // marker makes the next migration repeat the restore instead of taking the live lists for
    // complete.
    prefs.refuseWrites.insert("watched_ids");
    try {
        store.migrateSources(profile("a"));
        ADD_FAILURE();
    } catch (const StorageStateError& e) {
        EXPECT_EQ(e.message(), "İzleme verisi geri yüklenemedi.");
    }
    EXPECT_EQ(store.loadWatchSlotOwner(), ">a");
}

}  // namespace
