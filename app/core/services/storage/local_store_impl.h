#pragma once

// What LocalStore holds, shared by the files that implement its areas.

#include "core/services/storage/indexed_secure_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/preference_keys.h"
#include "core/services/storage/storage_failure.h"

#include <QObject>

namespace oxlen {

class LocalStore::Impl {
public:
    Impl(PreferencesOpener opener, SecureStore& secure, StoreFolders folders)
        : opener(std::move(opener)), secure(secure, this->opener), folders(std::move(folders)) {}

    PreferencesStore& prefs() { return opener(); }

    // Typed read: the key's fallback when absent or of another type.
    template <class T>
    T read(const prefs::Key<T>& key) {
        const std::optional<PreferenceValue> v = prefs().value(key.name);
        if (!v || !std::holds_alternative<T>(*v)) return key.fallback;
        return std::get<T>(*v);
    }
    // Typed reads of lists and texts: nothing when absent; a value of another type throws
    // PreferenceTypeError.
    template <class T>
    std::optional<T> readStrict(const QString& key) {
        std::optional<PreferenceValue> v = prefs().value(key);
        if (!v) return std::nullopt;
        if (!std::holds_alternative<T>(*v)) throw PreferenceTypeError(key);
        return std::get<T>(std::move(*v));
    }
    QStringList readList(const QString& key) { return readStrict<QStringList>(key).value_or(QStringList()); }
    std::optional<QString> readText(const QString& key) { return readStrict<QString>(key); }

    // A write whose refusal throws `Error(message)`.
    template <class Error = PreferenceWriteError>
    void write(const QString& key, const PreferenceValue& value, const char* message) {
        if (!prefs().setValue(key, value)) throw Error(message);
    }
    void writeState(const QString& key, const PreferenceValue& value, const QString& message) {
        if (!prefs().setValue(key, value)) throw StorageStateError(message);
    }

    // The source secrets (found by name) and the STB markers of every id outside `keep`.
    // `allowed` (when given) is asked before each deletion and ends the purge once it answers
    // false; failures are reported as clean-up failures and never thrown.
    QFuture<void> purgeSourceSecrets(QSet<QString> keep, std::function<bool()> allowed);
    void purgeStbMarkers(const QSet<QString>& keep, const std::function<bool()>& allowed);

    QFuture<void> runProfileSave(const PlaylistProfile& profile, std::function<bool()> commitTest,
                                 QList<QPair<QString, QString>> secrets);

    PreferencesOpener opener;
    IndexedSecureStore secure;
    StoreFolders folders;
    QObject context;
    QFuture<void> chain;
    bool legacyMigrationFailed = false;
    ImageCacheService* imageCache = nullptr;
};

// "resume_positions" as stored: a JSON object of item id -> milliseconds.
QString resumePositionsText(const ResumePositions& positions);

// Reports `error` as `kind`, for clean-up and migration steps that go on.
template <class E>
void reportFailure(StorageFailure kind, const E& error) {
    reportStorageFailure(kind, std::make_exception_ptr(error));
}

}  // namespace oxlen
