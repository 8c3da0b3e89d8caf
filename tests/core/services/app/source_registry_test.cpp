/*
 * Exercises a source registry on top of a real store: the tests fill its in-memory list with
 * assign, queue writes that answer through futures, and compare that list with what the store
 * holds. One fixture keeps preferences in SQLite, so a second opening of the file can read back
 * what was written; the other keeps them in memory, where writes or the opening can be made to
 * fail. Both record storage failure codes, which tells an error handed to the caller from one that
 * is only reported. The last two tests need no store and check the text of results and how a taken
 * source name is numbered.
 */
#include "core/services/app/source_registry.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/sqlite_preferences_store.h"
#include "core/services/storage/storage_errors.h"

#include "support/futures.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/source_profiles.h"
#include "support/storage_failures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace oxlen;

namespace {

// An empty name is passed on as nullopt, not as an empty string. The expected lists then show a
// name made from the id: source("a") reads back as "a:Kaynak a".
PlaylistProfile source(const QString& id, const QString& name = {}) {
    return test::profileOf(id, PlaylistType::xtream, "http://panel.example/" + id,
                           name.isEmpty() ? std::nullopt : std::optional(name));
}

// A registry over SQLite preferences in a temporary folder.
class SourceRegistryTest : public ::testing::Test {
protected:
    QString prefsFolder() const { return dir.filePath(QStringLiteral("prefs")); }
    // What a store over a fresh opening of the file reads.
    QStringList stored() {
        // Opens the file again instead of asking the fixture's store, so the comparison covers
        // what reached the disk and not something held in memory.
        auto file = SqlitePreferencesStore::open(prefsFolder() + u'/' + SqlitePreferencesStore::fileName());
        EXPECT_TRUE(file);
        if (!file) return {};
        // The lambda hands out a reference to the local file object, so this store must not
        // outlive it; both end with the function.
        LocalStore other([&]() -> PreferencesStore& { return *file; }, keyring, folders);
        const auto list = other.loadSourceRegistry();
        return list ? test::entries(*list) : QStringList{QStringLiteral("<none>")};
    }
    // Sets the preference directly, past the registry's own encoding, so that text which is no
    // registry can stand under the key.
    void storeRaw(const QString& text) {
        ASSERT_TRUE(LocalStore::sqlitePreferencesIn(prefsFolder())().setValue(QStringLiteral("profiles_v1"), text));
    }

    // The declaration order matters: the folders are built from dir, the store takes the keyring
    // and the folders, and the registry takes the store. Members are destroyed in reverse, so each
    // outlives its users.
    QTemporaryDir dir;
    test::MemorySecureStore keyring;
    test::RecordedStorageFailures failures;
    StoreFolders folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))};
    LocalStore store{LocalStore::sqlitePreferencesIn(prefsFolder()), keyring, folders};
    oxlen::SourceRegistry registry{store};
};

TEST_F(SourceRegistryTest, WritesChangeTheListAndTheStoredRegistryAlike) {
    const struct {
        const char* what;
        // The list given to assign before the write; expected below lists "id:name" entries in
        // order, so a wrong place shows as well as a wrong name.
        QList<PlaylistProfile> start;
        std::function<QFuture<void>(oxlen::SourceRegistry&)> write;
        QStringList expected;
    } cases[] = {
        {"added appends the new source",
         {source("a"), source("b")},
         [](auto& r) { return r.added(source("c")); },
         {"a:Kaynak a", "b:Kaynak b", "c:Kaynak c"}},
        {"added of a saved id moves it to the end with the new content",
         {source("a"), source("b"), source("c")},
         [](auto& r) { return r.added(source("a", "Yeni")); },
         {"b:Kaynak b", "c:Kaynak c", "a:Yeni"}},
        {"added keeps the previous active source's newer name in its place",
         {source("a"), source("b")},
         [](auto& r) { return r.added(source("c"), source("a", "Renamed")); },
         {"a:Renamed", "b:Kaynak b", "c:Kaynak c"}},
        {"added appends a previous source the list lacks before the new one",
         {source("a")},
         [](auto& r) { return r.added(source("c"), source("p")); },
         {"a:Kaynak a", "p:Kaynak p", "c:Kaynak c"}},
        {"replace puts the profile in the old id's place and drops its other entries",
         {source("a"), source("old"), source("new")},
         [](auto& r) { return r.replace("old", source("new", "Upgraded")); },
         {"a:Kaynak a", "new:Upgraded"}},
        {"replace of an absent old id replaces the profile's own entry in place",
         {source("a"), source("b"), source("c")},
         [](auto& r) { return r.replace("ghost", source("b", "B2")); },
         {"a:Kaynak a", "b:B2", "c:Kaynak c"}},
        {"replace of an absent old id and unknown profile appends it",
         {source("a")},
         [](auto& r) { return r.replace("ghost", source("z")); },
         {"a:Kaynak a", "z:Kaynak z"}},
        {"update replaces by the profile's own id",
         {source("a"), source("b")},
         [](auto& r) { return r.update(source("a", "Renamed")); },
         {"a:Renamed", "b:Kaynak b"}},
        {"remove drops every entry with the id",
         {source("a"), source("b"), source("a", "again")},
         [](auto& r) { return r.remove("a"); },
         {"b:Kaynak b"}},
        {"remove of an id that is not saved still writes the list",
         {source("a")},
         [](auto& r) { return r.remove("ghost"); },
         {"a:Kaynak a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalStore::sqlitePreferencesIn(prefsFolder())().remove(QStringLiteral("profiles_v1"));
        EXPECT_EQ(test::entries(registry.assign(c.start)), test::entries(c.start));
        EXPECT_EQ(stored(), QStringList{"<none>"});  // assign writes nothing
        EXPECT_EQ(test::errorText(c.write(registry)), "");
        EXPECT_EQ(test::entries(registry.profiles()), c.expected);
        EXPECT_EQ(stored(), c.expected);
    }
    EXPECT_TRUE(failures.codes.isEmpty());
}

// Traced from [a]: the add gives [a, b], the update [a, B2], the remove [B2]. Had each write used
// the list as it was when called, the remove would have worked on [a] and left nothing.
TEST_F(SourceRegistryTest, QueuedWritesApplyInOrderEachToTheResultOfTheOneBefore) {
    registry.assign({source("a")});
    auto first = registry.added(source("b"));
    auto second = registry.update(source("b", "B2"));
    auto third = registry.remove("a");
    EXPECT_EQ(test::entries(registry.profiles()), QStringList{"a:Kaynak a"});  // nothing stored yet
    // Waiting for the last write is enough, since the queue runs in order; the next line checks
    // that the two before it have ended too.
    EXPECT_EQ(test::errorText(third), "");
    EXPECT_TRUE(first.isFinished() && second.isFinished());
    EXPECT_EQ(test::entries(registry.profiles()), QStringList{"b:B2"});
    EXPECT_EQ(stored(), QStringList{"b:B2"});
    ASSERT_TRUE(test::waitFor(registry.pendingWrite()));
}

TEST_F(SourceRegistryTest, ReadsAnswerFromMemoryAndClearWritesNothing) {
    registry.assign({source("a"), source("b", "Bee")});
    EXPECT_EQ(registry.byId("b")->name, "Bee");
    EXPECT_FALSE(registry.byId("c"));
    EXPECT_TRUE(registry.contains("a"));
    EXPECT_FALSE(registry.contains("c"));
    // This write stores [a], which gives clear something it could wrongly erase; assign alone
    // would have left the store without a registry.
    ASSERT_EQ(test::errorText(registry.remove("b")), "");
    registry.clear();
    EXPECT_TRUE(registry.profiles().isEmpty());
    EXPECT_EQ(stored(), QStringList{"a:Kaynak a"});
}

TEST_F(SourceRegistryTest, AnUnreadableStoredRegistryIsReportedAndNeverOverwritten) {
    storeRaw(QStringLiteral("not a registry"));
    registry.assign({source("a")});
    // Both writes succeed for their caller although the stored text stays. In memory the list goes
    // from [a] to [a, b] to [b], and each write reports one failure code, hence two at the end.
    EXPECT_EQ(test::errorText(registry.added(source("b"))), "");
    EXPECT_EQ(test::errorText(registry.remove("a")), "");
    EXPECT_EQ(test::entries(registry.profiles()), QStringList{"b:Kaynak b"});  // the running app shows the change
    EXPECT_EQ(LocalStore::sqlitePreferencesIn(prefsFolder())().value(QStringLiteral("profiles_v1")),
              std::optional<PreferenceValue>(QStringLiteral("not a registry")));
    EXPECT_EQ(failures.codes, (QStringList{"storage_write_failed", "storage_write_failed"}));
}

// Preferences in memory, which can refuse a write or fail to open.
class SourceRegistryFailures : public ::testing::Test {
protected:
    test::MemoryPreferencesStore prefs;
    test::MemorySecureStore keyring;
    test::RecordedStorageFailures failures;
    QTemporaryDir dir;
    LocalStore store{prefs.opener(), keyring, StoreFolders{dir.filePath("support"), dir.filePath("cache")}};
    oxlen::SourceRegistry registry{store};
};

// Both writes are queued before either has run, so the second shows that a refused write does not
// stop the next from getting its own answer.
TEST_F(SourceRegistryFailures, AFailedWriteFailsItsCallerLeavesTheListAndDoesNotBlockTheQueue) {
    registry.assign({source("a")});
    prefs.refuseWrites.insert("profiles_v1");
    auto refused = registry.added(source("b"));
    auto after = registry.update(source("a", "A2"));
    EXPECT_EQ(test::errorText(refused), "Kaynak listesi kaydedilemedi.");
    EXPECT_EQ(test::entries(registry.profiles()), QStringList{"a:Kaynak a"});
    EXPECT_EQ(test::errorText(after), "Kaynak listesi kaydedilemedi.");
    // Lifted only after both futures have answered; earlier, the second write could have gone
    // through.
    prefs.refuseWrites.clear();
    // The next write applies to the list as the failed ones left it: without "b".
    EXPECT_EQ(test::errorText(registry.added(source("c"))), "");
    EXPECT_EQ(test::entries(registry.profiles()), (QStringList{"a:Kaynak a", "c:Kaynak c"}));
    // The caller already got the error, so nothing is recorded as well. With an unreadable
    // registry it is the other way round.
    EXPECT_TRUE(failures.codes.isEmpty());
}

TEST_F(SourceRegistryFailures, ARegistryThatCannotBeReadForAnotherReasonFailsTheWrite) {
    registry.assign({source("a")});
    prefs.failOpen = true;
    // The text is that of the failed opening, not the list's own "could not be saved" message.
    EXPECT_EQ(test::errorText(registry.remove("a")), "preferences unavailable");
    EXPECT_EQ(test::entries(registry.profiles()), QStringList{"a:Kaynak a"});
    EXPECT_TRUE(failures.codes.isEmpty());
    EXPECT_TRUE(prefs.values.isEmpty());
}

TEST(SourceResults, TextFormsNameTheEnumAndTheMember) {
    EXPECT_EQ(toText(SourceSwitchResult::alreadyActive), "SourceSwitchResult.alreadyActive");
    EXPECT_EQ(toText(SourceSwitchResult::downloadsActive), "SourceSwitchResult.downloadsActive");
    EXPECT_EQ(toText(SourceRemoveResult::removed), "SourceRemoveResult.removed");
    EXPECT_EQ(toText(SourceRenameResult::invalidName), "SourceRenameResult.invalidName");
    EXPECT_EQ(toText(SourceAddBlock::limit), "SourceAddBlock.limit");
    EXPECT_STREQ(SourceAddBlockedException(SourceAddBlock::limit).what(), "SourceAddBlockedException(limit)");
}

// Both the wanted name and the taken ones are compared trimmed, and the lowest free number from 2
// up is used. "  TV  " against " TV" and "TV 2 " gives "TV 3"; with "TV", "TV 2" and "TV 4" taken,
// the gap at 3 is filled. The number follows the whole name, so a taken "TV 2" becomes "TV 2 2".
TEST(UniqueSourceName, TrimsAndCountsUpPastTakenNames) {
    const struct {
        QString name;
        QStringList names;
        QString expected;
    } cases[] = {
        {"TV", {}, "TV"},
        {"  TV  ", {" TV", "TV 2 "}, "TV 3"},
        {"  TV  ", {"tv", "Tv"}, "TV"},   // letter case counts
        {"My  TV", {"My TV"}, "My  TV"},  // inner blanks count
        {"TV", {"TV", "TV 2", "TV 4"}, "TV 3"},
        {"TV 2", {"TV 2"}, "TV 2 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(uniqueSourceName(c.name, c.names), c.expected) << c.name;
}

}  // namespace
