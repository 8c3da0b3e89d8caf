#pragma once

// Background storage failures that no user waits for: classified, handed to one process-wide
// hook (the crash-report hook), never thrown further, never logged or shown.

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>

namespace oxlen {

enum class StorageFailure { write, migration, cleanup, downloadPersist };

// "storage_write_failed", "storage_migration_failed", "storage_cleanup_failed",
// "download_persist_failed".
QString storageFailureCode(StorageFailure failure);

using StorageFailureHook = std::function<QFuture<void>(const QString& code, std::exception_ptr error)>;

// Filled once by main before anything stores.
void setStorageFailureHook(StorageFailureHook hook);

// Never fails and does not wait for the hook; without a hook it does nothing.
void reportStorageFailure(StorageFailure failure, std::exception_ptr error) noexcept;

}  // namespace oxlen
