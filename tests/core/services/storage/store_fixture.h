#pragma once

#include "core/services/storage/local_store.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/storage_failures.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace oxlen::test {

// A saved source of the given type, its address made from its id.
inline PlaylistProfile profile(const QString& id, PlaylistType type = PlaylistType::xtream) {
    PlaylistProfile p;
    p.id = id;
    p.name = "Kaynak " + id;
    p.type = type;
    p.endpoint = "http://panel.example/" + id;
    p.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    return p;
}

// A store over preferences and a keyring in memory, with files in a temporary folder.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture()
        : store(prefs.opener(), keyring,
                StoreFolders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))}) {}

    // The future's value once it has finished (the event loop runs meanwhile); rethrows its error.
    template <class T>
    T await(QFuture<T> future) {
        return oxlen::test::await(future);
    }

    QTemporaryDir dir;
    MemoryPreferencesStore prefs;
    MemorySecureStore keyring;
    RecordedStorageFailures failures;
    LocalStore store;
};

}  // namespace oxlen::test
