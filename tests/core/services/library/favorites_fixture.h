/*
 * Builds the controller under test together with a real LocalStore, and rebuilds both when a test
 * picks another backend. The controller reads the catalog through callbacks, writes through the
 * store, and reports back through two counters that tests read and reset. Writes are queued, so a
 * test awaits the returned future or calls drain before it checks what is stored.
 */
#pragma once

#include "core/services/library/favorites_controller.h"
#include "core/services/storage/local_store.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/storage_failures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace oxlen::test {

// A controller over LocalStore: on its SQLite file in a temporary folder, or (useMemory) on its
// in-memory preferences, which can refuse writes and fail to open.
class FavoritesFixture : public ::testing::Test {
protected:
    FavoritesFixture() { useSqlite(); }

    void useSqlite() {
        // The controller was given *store by reference, so it has to go before the store is
        // replaced.
        controller.reset();
        store = std::make_unique<LocalStore>(LocalStore::sqlitePreferencesIn(dir.path()), keyring,
                                             StoreFolders{dir.path(), dir.path()});
        makeController();
    }
    void useMemory() {
        controller.reset();
        store = std::make_unique<LocalStore>(
            [this]() -> PreferencesStore& {
                // Each open uses up one failure: with failOpens at 1 the next open throws and the
                // one after it succeeds.
                if (failOpens > 0) {
                    --failOpens;
                    throw std::runtime_error("preferences unavailable");
                }
                return prefs;
            },
            keyring, StoreFolders{dir.path(), dir.path()});
        makeController();
    }
    void makeController() {
        // The callbacks read the catalog member at call time, so setCatalog also works after the
        // controller is built.
        controller = std::make_unique<FavoritesController>([this] { return catalog; },
                                                           [this](const QString& id) -> MediaItemPtr {
                                                               for (const MediaItemPtr& item : *catalog)
                                                                   if (item->id() == id) return item;
                                                               return nullptr;
                                                           },
                                                           [this] { ++appNotifies; }, *store);
        // The connection ends with its sender, so each new controller needs its own.
        QObject::connect(controller.get(), &ChangeNotifier::changed, [this] { ++listenerNotifies; });
    }

    void setCatalog(const QStringList& ids) {
        MediaList items;
        for (const QString& id : ids) items.push_back(movie(id));
        catalog = std::make_shared<const MediaList>(std::move(items));
    }

    // Runs the loop until every write queued so far has run.
    void drain() { await(controller->drainWrites()); }

    FavoritesController& fav() { return *controller; }

    QTemporaryDir dir;
    MemoryPreferencesStore prefs;
    MemorySecureStore keyring;
    RecordedStorageFailures failures;
    int failOpens = 0;
    std::unique_ptr<LocalStore> store;
    SharedMediaList catalog = std::make_shared<const MediaList>();
    int appNotifies = 0;
    int listenerNotifies = 0;
    // Declared last and so destroyed first, while the store and the members its callbacks use
    // still exist.
    std::unique_ptr<FavoritesController> controller;
};

// numbered("m", 3, 2) gives m2, m3, m4; a count of zero gives an empty list.
inline QStringList numbered(const QString& prefix, int count, int from = 0) {
    QStringList out;
    for (int i = from; i < from + count; ++i) out.append(prefix + QString::number(i));
    return out;
}

}  // namespace oxlen::test
