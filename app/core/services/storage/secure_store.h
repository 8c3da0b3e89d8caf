#pragma once

// The platform's secure key-value store (the keyring). There is no fallback: when no keyring can
// be reached every operation fails, and the caller reports it. Values never reach a log or an
// error text.

#include <QFuture>
#include <QString>

#include <optional>
#include <stdexcept>

namespace oxlen {

class SecureStoreError : public std::runtime_error {
public:
    enum class Code { unavailable, denied, failed };
    SecureStoreError(Code code, const std::string& what) : std::runtime_error(what), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The value, or nothing when the key is absent.
    virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
    virtual QFuture<void> write(const QString& key, const QString& value) = 0;
    // Deleting an absent key succeeds.
    virtual QFuture<void> remove(const QString& key) = 0;
};

}  // namespace oxlen
