#pragma once

// A secure store that keeps the names of its keys (never their values) in the preferences, so
// that they can be listed: the keyring cannot list what it holds. A name is recorded before its
// value is written and dropped after its value is deleted, so the list never misses a key that
// may exist.

#include "core/services/storage/preferences_store.h"
#include "core/services/storage/secure_store.h"

#include <QObject>
#include <QSet>

namespace oxlen {

class IndexedSecureStore final : public SecureStore {
public:
    static QString indexKey() { return QStringLiteral("secure_key_names_v1"); }

    IndexedSecureStore(SecureStore& inner, PreferencesOpener preferences);

    QFuture<std::optional<QString>> read(const QString& key) override;
    // Fails without writing when the name cannot be recorded.
    QFuture<void> write(const QString& key, const QString& value) override;
    QFuture<void> remove(const QString& key) override;

    // The recorded names; fails when the preferences cannot be opened.
    QFuture<QSet<QString>> keyNames();

private:
    SecureStore& inner_;
    PreferencesOpener preferences_;
    QObject context_;
};

}  // namespace oxlen
