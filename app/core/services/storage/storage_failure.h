#pragma once

// Background storage work (start-up repairs, clean-ups, the reset, rollbacks, the download lists)
// has nobody to show its failures to: it classifies them and hands them to the crash-report hook,
// which is the end of the line for them.

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>

namespace oxlen {

enum class StorageFailure {
    write,            // a save without a waiting user, or the rollback of a failed save
    migration,        // a start-up migration or repair
    cleanup,          // deleting stored data
    downloadPersist,  // writing the completed or pending download list
};

// "storage_write_failed", "storage_migration_failed", "storage_cleanup_failed",
// "download_persist_failed".
QString storageFailureCode(StorageFailure kind);

// The crash-report hook: the report code and the error; its pending result is not awaited.
using StorageFailureHook = std::function<QFuture<void>(const QString& code, std::exception_ptr error)>;

// Filled once by main, before the controller exists, and never cleared. (Tests set their own
// and put an empty one back.) UI thread only.
void setStorageFailureHook(StorageFailureHook hook);

// Calls the hook with the kind's code and the error. Does nothing without a hook; never fails,
// whatever the hook does; logs and shows nothing.
void reportStorageFailure(StorageFailure kind, std::exception_ptr error) noexcept;

}  // namespace oxlen
