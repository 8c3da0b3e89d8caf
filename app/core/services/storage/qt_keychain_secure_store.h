#pragma once

// The secure store on QtKeychain: the Secret Service on Linux, the Credential Manager on Windows.
// The insecure fallback (a plain file) stays off.

#include "core/services/storage/secure_store.h"

namespace oxlen {

class QtKeychainSecureStore final : public SecureStore {
public:
    explicit QtKeychainSecureStore(QString service = QStringLiteral("Oxlen"));

    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& value) override;
    QFuture<void> remove(const QString& key) override;

private:
    QString service_;
};

}  // namespace oxlen
