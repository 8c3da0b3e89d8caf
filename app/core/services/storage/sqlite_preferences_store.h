#pragma once

// The preferences in one SQLite database file. All rows are read into memory when the file is
// opened; every write is one statement in its own transaction, journalled ahead (WAL, synced on
// commit), so the file is whole and readable after a crash at any point. Each row keeps its
// type, so a flag stays a flag and an integer an integer.

#include "core/services/storage/preferences_store.h"

#include <QHash>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace oxlen {

class PreferencesOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SqlitePreferencesStore final : public PreferencesStore {
public:
    // Opens (or creates) the database and loads every row; throws PreferencesOpenError.
    static std::unique_ptr<SqlitePreferencesStore> open(const QString& path);
    // The process's one store in `folder` ("preferences.sqlite"), opened on first use; a failed
    // open is not remembered.
    static PreferencesStore& shared(const QString& folder);
    static QString fileName() { return QStringLiteral("preferences.sqlite"); }
    // One text row of the database at `path`, read without opening the store (read only, never
    // waiting long for a writer); nothing when the file, the row or a text there is missing.
    static std::optional<QString> peekText(const QString& path, const QString& key);

    ~SqlitePreferencesStore() override;
    SqlitePreferencesStore(const SqlitePreferencesStore&) = delete;
    SqlitePreferencesStore& operator=(const SqlitePreferencesStore&) = delete;

    std::optional<PreferenceValue> value(const QString& key) const override;
    QStringList keys() const override;
    bool setValue(const QString& key, const PreferenceValue& value) override;
    bool remove(const QString& key) override;
    // Freed space is zeroed as it is freed; this moves the journal into the database and empties it.
    bool discardReplacedValues() override;

private:
    explicit SqlitePreferencesStore(sqlite3* db);
    void loadAll();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    QHash<QString, PreferenceValue> values_;
};

}  // namespace oxlen
