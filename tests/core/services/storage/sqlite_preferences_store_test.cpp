/*
 * Checks the preferences store against real SQLite files in temporary folders. Values are written
 * through the store and read back after reopening, from a copy taken while it is still open, or as
 * raw bytes on disk. Other tests put rows or whole files in place that the store didn't write, to
 * see which are ignored and which stop it from opening. The last one covers the shared instance
 * kept for a folder.
 */
#include "core/services/storage/sqlite_preferences_store.h"

#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace oxlen;

namespace {

class SqlitePreferences : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("preferences.sqlite")); }
    // Each test gets its own fixture and so its own folder, which is removed with it.
    QTemporaryDir dir;
};

TEST_F(SqlitePreferences, EveryTypeComesBackAsItsOwnTypeAfterReopening) {
    {
        // The inner block closes the store at its end, so the values below come from the file and
        // not from memory.
        auto store = SqlitePreferencesStore::open(path());
        EXPECT_TRUE(store->setValue("text", QStringLiteral("Yayın ✓")));
        EXPECT_TRUE(store->setValue("flag", true));
        // 2 to the power of 40 doesn't fit in 32 bits, so a narrower type on the way would show.
        EXPECT_TRUE(store->setValue("integer", qint64(1) << 40));
        EXPECT_TRUE(store->setValue("real", 2.0));
        // The empty entry, the quote and the backslash would be lost or split if the list were
        // joined without proper escaping.
        EXPECT_TRUE(store->setValue("list", QStringList{"a", "", "ç\"\\"}));
        EXPECT_TRUE(store->setValue("empty list", QStringList{}));
        EXPECT_TRUE(store->setValue("gone", QStringLiteral("x")));
        EXPECT_TRUE(store->remove("gone"));
        // Removing a key that doesn't exist counts as success.
        EXPECT_TRUE(store->remove("never there"));
    }
    auto store = SqlitePreferencesStore::open(path());
    EXPECT_EQ(store->text("text"), QStringLiteral("Yayın ✓"));
    EXPECT_EQ(store->flag("flag"), true);
    EXPECT_EQ(store->integer("integer"), qint64(1) << 40);
    // A real that is a whole number stays a real; it is no integer.
    EXPECT_EQ(store->real("real"), 2.0);
    EXPECT_EQ(store->integer("real"), std::nullopt);
    EXPECT_EQ(store->flag("integer"), std::nullopt);
    EXPECT_EQ(store->textList("list"), (QStringList{"a", "", "ç\"\\"}));
    // An empty list comes back as an empty list, not as an absent value.
    EXPECT_EQ(store->textList("empty list"), QStringList{});
    EXPECT_FALSE(store->contains("gone"));
    QStringList keys = store->keys();
    // The order of the keys isn't promised, so they are sorted before the comparison.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"empty list", "flag", "integer", "list", "real", "text"}));
}

TEST_F(SqlitePreferences, AnOverwriteChangesTheType) {
    auto store = SqlitePreferencesStore::open(path());
    ASSERT_TRUE(store->setValue("k", qint64(3)));
    ASSERT_TRUE(store->setValue("k", QStringLiteral("3")));
    // The old store must be closed first. In a plain assignment the new one would be opened while
    // the old one still holds the file.
    store.reset();
    store = SqlitePreferencesStore::open(path());
    EXPECT_EQ(store->text("k"), QStringLiteral("3"));
    EXPECT_EQ(store->integer("k"), std::nullopt);
}

// What a process that died without closing the database leaves: the main file and its
// write-ahead log as they are on disk at that moment.
// A secret once stored in clear and then written over or removed: while the store is still open,
// neither the database nor its journal holds it any more.
TEST_F(SqlitePreferences, ReplacedValuesCanBeDiscardedFromTheFilesWhileOpen) {
    const struct {
        const char* name;
        bool removed;
    } cases[] = {{"written over", false}, {"removed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // Declared after the folder, the store is destroyed and closes its files before the folder
        // is removed.
        auto store = SqlitePreferencesStore::open(folder.filePath("preferences.sqlite"));
        // Enough rows around it that the page holding the secret keeps living.
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(store->setValue("row" + QString::number(i), QString(40, 'x')));
        ASSERT_TRUE(
            store->setValue("active_profile", QStringLiteral("{\"endpoint\":\"http://h/?password=Gizli7731\"}")));
        if (c.removed) {
            ASSERT_TRUE(store->remove("active_profile"));
        } else {
            ASSERT_TRUE(store->setValue("active_profile", QStringLiteral("{\"endpoint\":\"http://h/?password=***\"}")));
        }

        // Neither an overwrite nor a remove is enough: SQLite can leave old bytes in unused parts
        // of a page and in its log until they are cleared on purpose.
        EXPECT_TRUE(store->discardReplacedValues());

        // All files in the folder are searched as raw bytes, so side files that SQLite creates are
        // covered without being named.
        const QStringList names = QDir(folder.path()).entryList(QDir::Files);
        EXPECT_TRUE(names.contains("preferences.sqlite"));
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains("Gizli7731")) << name;
        }
        // Clearing the old bytes must not cost the current rows.
        EXPECT_EQ(store->text("row7"), QString(40, 'x'));
    }
}

TEST_F(SqlitePreferences, WritesSurviveAProcessThatNeverClosedTheFile) {
    auto store = SqlitePreferencesStore::open(path());
    ASSERT_TRUE(store->setValue("a", QStringLiteral("first")));
    ASSERT_TRUE(store->setValue("b", qint64(7)));
    ASSERT_TRUE(store->setValue("a", QStringLiteral("second")));
    QTemporaryDir crashed;
    // The store stays open during the copy, because closing the last connection normally moves the
    // log into the main file and deletes it. The shared-memory file isn't copied, since SQLite
    // rebuilds it from the log.
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        ASSERT_TRUE(QFile::exists(path() + suffix)) << suffix;
        ASSERT_TRUE(QFile::copy(path() + suffix, crashed.filePath("preferences.sqlite" + suffix)));
    }
    auto reopened = SqlitePreferencesStore::open(crashed.filePath("preferences.sqlite"));
    EXPECT_EQ(reopened->text("a"), QStringLiteral("second"));
    EXPECT_EQ(reopened->integer("b"), 7);
}

TEST_F(SqlitePreferences, RowsWhoseValueDoesNotMatchTheirTypeReadAsAbsent) {
    { auto store = SqlitePreferencesStore::open(path()); }
    // The store is opened and closed once beforehand so that the file and its table exist. The
    // rows then go in through SQLite itself, because the store would not write such pairs of type
    // and value.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO preferences VALUES('flag', 2, 'yes');"
                           "INSERT INTO preferences VALUES('list', 5, '[1,2]');"
                           "INSERT INTO preferences VALUES('odd', 99, 'x');"
                           "INSERT INTO preferences VALUES('fine', 1, 'ok');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto store = SqlitePreferencesStore::open(path());
    // Rows that can't be read in their type are skipped one by one: a flag holding "yes", a list
    // with numbers in it and the unknown type 99. The good row beside them still loads.
    EXPECT_FALSE(store->contains("flag"));
    EXPECT_FALSE(store->contains("list"));
    EXPECT_FALSE(store->contains("odd"));
    EXPECT_EQ(store->text("fine"), QStringLiteral("ok"));
}

TEST_F(SqlitePreferences, AFileThatIsNoDatabaseFailsToOpen) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file needs content, as SQLite takes an empty file for a new database. SQLite itself
    // often notices a bad header only on first access, so the store has to touch the file while
    // opening for the error to appear here.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_THROW(SqlitePreferencesStore::open(path()), PreferencesOpenError);
}

TEST_F(SqlitePreferences, TheSharedStoreIsOneInstancePerFolderAndRetriesAFailedOpen) {
    const QString blocked = dir.filePath("blocked");
    // A file where the folder should be: the first open fails, and is not remembered.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_ANY_THROW(SqlitePreferencesStore::shared(blocked));
    ASSERT_TRUE(QFile::remove(blocked));
    // The same path now works, which shows that the failed attempt left no entry behind that would
    // be returned again.
    PreferencesStore& first = SqlitePreferencesStore::shared(blocked);
    // The addresses are compared, since two separate stores on one file would hold equal values
    // too.
    EXPECT_EQ(&first, &SqlitePreferencesStore::shared(blocked));
    EXPECT_TRUE(first.setValue("k", true));
}

}  // namespace
