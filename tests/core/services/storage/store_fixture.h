#pragma once

#include "core/services/storage/local_store.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/source_profiles.h"
#include "support/storage_failures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace oxlen::test {

// A channel as the stored catalogs hold it.
inline MediaItemPtr storedChannel(const QString& id, const QString& url = QStringLiteral("http://cdn.example/a.ts"),
                                  const QString& image = {}) {
    return channel(id, {.name = "Kanal " + id, .url = url, .imageUrl = image, .group = QStringLiteral("Haber")});
}

// A saved source of the given type, its address made from its id.
inline PlaylistProfile profile(const QString& id, PlaylistType type = PlaylistType::xtream) {
    return profileOf(id, type, "http://panel.example/" + id);
}

// A store over preferences and a keyring in memory, with files in a temporary folder.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture()
        : store(prefs.opener(), keyring,
                StoreFolders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))}) {}

    QTemporaryDir dir;
    MemoryPreferencesStore prefs;
    MemorySecureStore keyring;
    RecordedStorageFailures failures;
    LocalStore store;
};

}  // namespace oxlen::test
