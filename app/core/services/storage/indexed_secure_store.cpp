/*
 * Passes secret values straight to an inner store and keeps a separate list of key names in the
 * preferences. Reads skip the list, while writes and removals update both places, and keyNames()
 * answers from the preferences alone. Errors reach callers through the returned futures.
 */
#include "core/services/storage/indexed_secure_store.h"

#include "core/util/async.h"

namespace oxlen {

IndexedSecureStore::IndexedSecureStore(SecureStore& inner, PreferencesOpener preferences)
    : inner_(inner), preferences_(std::move(preferences)) {}

QFuture<std::optional<QString>> IndexedSecureStore::read(const QString& key) {
    return inner_.read(key);
}

QFuture<void> IndexedSecureStore::write(const QString& key, const QString& value) {
    // A throw from the opener or a refused setValue becomes a failed future here, and the early
    // return keeps inner_.write from running.
    try {
        PreferencesStore& prefs = preferences_();
        QStringList names = prefs.textList(indexKey()).value_or(QStringList());
        // Overwriting a key that is already listed leaves the preferences untouched.
        if (!names.contains(key)) {
            names.append(key);
            if (!prefs.setValue(indexKey(), names))
                throw SecureStoreError(SecureStoreError::Code::failed, "secure store: key name not recorded");
        }
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    return inner_.write(key, value);
}

QFuture<void> IndexedSecureStore::remove(const QString& key) {
    return thenOn(inner_.remove(key), &context_, [this, key](QFuture<void> done) {
        done.waitForFinished();  // rethrows: a name stays listed while its value may exist
        // A name left behind after its value is gone only costs a later delete of nothing.
        guarded([&] {
            PreferencesStore& prefs = preferences_();
            QStringList names = prefs.textList(indexKey()).value_or(QStringList());
            // removeAll returns how many entries it dropped, so an unlisted key causes no
            // preferences write.
            if (names.removeAll(key) > 0) prefs.setValue(indexKey(), names);
        });
    });
}

QFuture<QSet<QString>> IndexedSecureStore::keyNames() {
    try {
        const QStringList names = preferences_().textList(indexKey()).value_or(QStringList());
        return readyFuture(QSet<QString>(names.begin(), names.end()));
    } catch (...) {
        return failedFuture<QSet<QString>>(std::current_exception());
    }
}

}  // namespace oxlen
