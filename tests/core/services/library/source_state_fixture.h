#pragma once

#include "core/models/app_session.h"
#include "core/models/playlist.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/sqlite_preferences_store.h"
#include "support/futures.h"
#include "support/manual_time.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/storage_failures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace oxlen::test {

// The per-source state of the active source over LocalStore: on its SQLite file in a temporary
// folder, or (useMemory) on its in-memory preferences, which can refuse writes. The session says
// which source is active; the test rebuilds what it tests in `rebuild` when the store changes.
class SourceStateFixture : public ::testing::Test {
protected:
    SourceStateFixture() { useSqlite(); }

    virtual void rebuild() {}

    void useSqlite() {
        store = std::make_unique<LocalStore>(LocalStore::sqlitePreferencesIn(dir.path()), keyring,
                                             StoreFolders{dir.path(), dir.path()});
        rebuild();
    }
    void useMemory() {
        store = std::make_unique<LocalStore>(prefs.opener(), keyring, StoreFolders{dir.path(), dir.path()});
        rebuild();
    }

    // A new profile generation with `id` active ("" for none), as a switch leaves it.
    void activate(const QString& id) {
        if (id.isEmpty()) {
            session.setProfile(std::nullopt);
        } else {
            PlaylistProfile profile;
            profile.id = id;
            profile.name = id;
            session.setProfile(profile);
        }
        session.bumpProfile();
    }

    // The value stored under `key` in the SQLite file, read by a store of its own.
    std::optional<QString> storedOnDisk(const QString& key) {
        auto disk = SqlitePreferencesStore::open(dir.filePath(SqlitePreferencesStore::fileName()));
        return disk->text(key);
    }

    // Lets the loop deliver what is queued now (loads, the next write), a few turns deep.
    void turns(int count = 5) {
        for (int i = 0; i < count; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    MemoryPreferencesStore prefs;
    MemorySecureStore keyring;
    RecordedStorageFailures failures;
    std::unique_ptr<LocalStore> store;
    AppSession session;
    ManualClock clock;
    int notifies = 0;
};

}  // namespace oxlen::test
