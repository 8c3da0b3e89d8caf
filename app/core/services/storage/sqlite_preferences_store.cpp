/*
 * Keeps preferences in a SQLite table and mirrors them in memory. Opening prepares the table and
 * the write statements, then loads every usable row into values_, which answers all later reads. A
 * write or removal goes to the database first and touches values_ only once SQLite has accepted
 * it, so memory does not run ahead of the file. One store per file path is kept for the life of
 * the process, while a single text can also be peeked at without opening a store.
 */
#include "core/services/storage/sqlite_preferences_store.h"

#include "core/util/json.h"
#include "core/util/log.h"

#include <QDir>

#include <sqlite3.h>

#include <map>

namespace oxlen {
namespace {

// The type column: what the value column holds.
enum class Stored : int { text = 1, flag = 2, integer = 3, real = 4, textList = 5 };

QByteArray encodeList(const QStringList& list) {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writer.StartArray();
    for (const QString& s : list) json::writeString(writer, s);
    writer.EndArray();
    return json::toBytes(buffer);
}

// Gives nothing unless the bytes are a JSON array made up of strings alone. One element of another
// type rejects the whole list, so a shortened list is never returned.
std::optional<QStringList> decodeList(const QByteArray& bytes) {
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, bytes);
    json::Array array;
    if (doc.error() || doc.value().get(array) != simdjson::SUCCESS) return std::nullopt;
    QStringList out;
    for (json::Element e : array) {
        std::string_view s;
        if (e.get(s) != simdjson::SUCCESS) return std::nullopt;
        out.append(json::toQString(s));
    }
    return out;
}

// SQLite leaves the handle null when it cannot allocate one, and then there is no connection to
// ask for a message.
QString sqliteMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

}  // namespace

// Creates the folder and the file when they are missing. The steps depend on each other: the table
// must exist before the statements are prepared. Any failure throws PreferencesOpenError, so a
// returned store is fully loaded.
std::unique_ptr<SqlitePreferencesStore> SqlitePreferencesStore::open(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) throw PreferencesOpenError("preferences folder cannot be created");
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString message = sqliteMessage(db);
        // A failed open can still leave a handle, which must be closed; closing null does nothing.
        sqlite3_close(db);
        throw PreferencesOpenError(("preferences cannot be opened: " + message).toStdString());
    }
    // From here the store owns the connection, so the throws below release it through the
    // destructor.
    std::unique_ptr<SqlitePreferencesStore> store(new SqlitePreferencesStore(db));
    // The value column has no declared type, so SQLite keeps each value in the form it was bound
    // in. loadAll relies on this when it compares the type column with the actual value.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        // A value written over (a secret once kept in clear) must not linger in free space.
        "PRAGMA secure_delete=ON;"
        "CREATE TABLE IF NOT EXISTS preferences ("
        " key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;";
    // Set before the setup runs, so that the setup too waits up to two seconds for another
    // connection's lock instead of failing at once.
    sqlite3_busy_timeout(db, 2000);
    char* error = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "setup failed");
        sqlite3_free(error);
        throw PreferencesOpenError(("preferences cannot be set up: " + message).toStdString());
    }
    // One statement both inserts and overwrites. The type is updated together with the value, so a
    // key that changes from text to flag does not keep a stale type.
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO preferences(key, type, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                           -1, &store->upsert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "DELETE FROM preferences WHERE key = ?1", -1, &store->delete_, nullptr) != SQLITE_OK)
        throw PreferencesOpenError(("preferences cannot be prepared: " + sqliteMessage(db)).toStdString());
    store->loadAll();
    return store;
}

// Reads one text over a short-lived read-only connection and never creates or changes the table. A
// missing file, a failed open, a missing table or row and a value of another type all give
// nothing, so the caller cannot tell them apart.
std::optional<QString> SqlitePreferencesStore::peekText(const QString& path, const QString& key) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    std::optional<QString> out;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits at most 50 ms for a lock, against two seconds for the full store.
        sqlite3_busy_timeout(db, 50);
        sqlite3_stmt* row = nullptr;
        const QByteArray keyUtf8 = key.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1 AND type = ?2", -1, &row, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(row, 1, keyUtf8.constData(), int(keyUtf8.size()), SQLITE_STATIC);
            sqlite3_bind_int(row, 2, int(Stored::text));
            if (sqlite3_step(row) == SQLITE_ROW && sqlite3_column_type(row, 0) == SQLITE_TEXT)
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                                        sqlite3_column_bytes(row, 0));
        }
        // Also reached when the statement could not be prepared; row is then null, which finalize
        // accepts.
        sqlite3_finalize(row);
    }
    sqlite3_close(db);
    return out;
}

// Calls that build the same path get the same store, and the reference stays valid because the map
// owns the store and drops no entry.
PreferencesStore& SqlitePreferencesStore::shared(const QString& folder) {
    static std::map<QString, std::unique_ptr<SqlitePreferencesStore>> stores;
    const QString path = QDir(folder).filePath(fileName());
    auto it = stores.find(path);
    // If open throws, nothing has been added to the map, so the next call tries again.
    if (it == stores.end()) it = stores.emplace(path, open(path)).first;
    return *it->second;
}

SqlitePreferencesStore::SqlitePreferencesStore(sqlite3* db) : db_(db) {}

// The statements go first, because sqlite3_close refuses a connection that still has some. They
// may be null when opening failed early, which is harmless.
SqlitePreferencesStore::~SqlitePreferencesStore() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(delete_);
    sqlite3_close(db_);
}

void SqlitePreferencesStore::loadAll() {
    sqlite3_stmt* rows = nullptr;
    // Fills values_ once, during open; a failure here makes the whole open fail.
    if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM preferences", -1, &rows, nullptr) != SQLITE_OK)
        throw PreferencesOpenError(("preferences cannot be read: " + sqliteMessage(db_)).toStdString());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
        const QString key = QString::fromUtf8(keyText, sqlite3_column_bytes(rows, 0));
        const int column = sqlite3_column_type(rows, 2);
        const auto textValue = [&] {
            // The text is fetched before its length, so that the byte count refers to the UTF-8
            // form just requested. The bytes are copied because SQLite's pointer does not outlast
            // the next step.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(rows, 2));
            return QByteArray(p, sqlite3_column_bytes(rows, 2));
        };
        // A row whose type does not match its value is skipped: it reads as absent.
        switch (Stored(sqlite3_column_int(rows, 1))) {
            case Stored::text:
                if (column == SQLITE_TEXT) values_.insert(key, QString::fromUtf8(textValue()));
                break;
            case Stored::flag:
                if (column == SQLITE_INTEGER) values_.insert(key, sqlite3_column_int64(rows, 2) != 0);
                break;
            case Stored::integer:
                if (column == SQLITE_INTEGER) values_.insert(key, qint64(sqlite3_column_int64(rows, 2)));
                break;
            case Stored::real:
                // A whole number is accepted for a real as well and converted, so 2 reads as 2.0.
                if (column == SQLITE_FLOAT || column == SQLITE_INTEGER)
                    values_.insert(key, sqlite3_column_double(rows, 2));
                break;
            case Stored::textList:
                if (column == SQLITE_TEXT)
                    if (auto list = decodeList(textValue())) values_.insert(key, *list);
                break;
            default: break;
        }
    }
    sqlite3_finalize(rows);
    // The loop ends on any code other than a row. Only SQLITE_DONE means that all rows were read;
    // anything else would leave a partial map, so it throws.
    if (rc != SQLITE_DONE)
        throw PreferencesOpenError(("preferences cannot be read: " + sqliteMessage(db_)).toStdString());
}

std::optional<PreferenceValue> SqlitePreferencesStore::value(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

QStringList SqlitePreferencesStore::keys() const {
    return values_.keys();
}

// Writes the row and then the memory copy. On failure values_ is untouched, so readers keep seeing
// the earlier value.
bool SqlitePreferencesStore::setValue(const QString& key, const PreferenceValue& value) {
    const QByteArray keyUtf8 = key.toUtf8();
    // Declared outside the visitor because SQLITE_STATIC makes SQLite use these bytes in place.
    // They must live until the step below has run.
    QByteArray textUtf8;
    // The statement is reused for every write, so it is reset and its old bindings cleared before
    // new ones are set.
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    sqlite3_bind_text(upsert_, 1, keyUtf8.constData(), int(keyUtf8.size()), SQLITE_STATIC);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                textUtf8 = v.toUtf8();
                sqlite3_bind_int(upsert_, 2, int(Stored::text));
                sqlite3_bind_text(upsert_, 3, textUtf8.constData(), int(textUtf8.size()), SQLITE_STATIC);
            } else if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int(upsert_, 2, int(Stored::flag));
                sqlite3_bind_int(upsert_, 3, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, qint64>) {
                sqlite3_bind_int(upsert_, 2, int(Stored::integer));
                sqlite3_bind_int64(upsert_, 3, v);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_int(upsert_, 2, int(Stored::real));
                sqlite3_bind_double(upsert_, 3, v);
            } else {
                // The remaining alternative is the text list, stored as JSON text. Only the type
                // number tells it from a plain text, so both must be bound together.
                textUtf8 = encodeList(v);
                sqlite3_bind_int(upsert_, 2, int(Stored::textList));
                sqlite3_bind_text(upsert_, 3, textUtf8.constData(), int(textUtf8.size()), SQLITE_STATIC);
            }
        },
        value);
    const int rc = sqlite3_step(upsert_);
    // Reset before the result is checked, so the statement is released on success and failure
    // alike.
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE) {
        qCWarning(logStorage) << "preference not stored:" << key << sqliteMessage(db_);
        return false;
    }
    values_.insert(key, value);
    return true;
}

// Deleting a key without a row also ends in SQLITE_DONE, so removing an absent key succeeds.
bool SqlitePreferencesStore::remove(const QString& key) {
    const QByteArray keyUtf8 = key.toUtf8();
    sqlite3_reset(delete_);
    sqlite3_bind_text(delete_, 1, keyUtf8.constData(), int(keyUtf8.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(delete_);
    sqlite3_reset(delete_);
    if (rc != SQLITE_DONE) {
        qCWarning(logStorage) << "preference not removed:" << key << sqliteMessage(db_);
        return false;
    }
    values_.remove(key);
    return true;
}

bool SqlitePreferencesStore::discardReplacedValues() {
    int logFrames = -1;
    int checkpointed = -1;
    // Moves the journal's content into the main file and cuts the journal to zero length, so
    // replaced values do not stay there. Free space in the main file is covered by the
    // secure_delete setting made in open. If another connection blocks this beyond the busy
    // timeout, the call answers false and can be repeated later.
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
    if (rc != SQLITE_OK) {
        qCWarning(logStorage) << "preference journal not emptied:" << sqliteMessage(db_);
        return false;
    }
    return true;
}

}  // namespace oxlen
