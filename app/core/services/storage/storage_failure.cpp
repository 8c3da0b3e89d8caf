#include "core/services/storage/storage_failure.h"

#include <utility>

namespace oxlen {

namespace {

StorageFailureHook& hookSlot() {
    static StorageFailureHook hook;
    return hook;
}

}  // namespace

QString storageFailureCode(StorageFailure kind) {
    switch (kind) {
        case StorageFailure::write: return QStringLiteral("storage_write_failed");
        case StorageFailure::migration: return QStringLiteral("storage_migration_failed");
        case StorageFailure::cleanup: return QStringLiteral("storage_cleanup_failed");
        case StorageFailure::downloadPersist: return QStringLiteral("download_persist_failed");
    }
    return QStringLiteral("storage_write_failed");
}

void setStorageFailureHook(StorageFailureHook hook) {
    hookSlot() = std::move(hook);
}

void reportStorageFailure(StorageFailure kind, std::exception_ptr error) noexcept {
    try {
        // A copy: a hook that replaces the slot while it runs must not destroy itself.
        const StorageFailureHook hook = hookSlot();
        if (!hook) return;
        // The pending result is dropped: its failure, too, ends here.
        (void)hook(storageFailureCode(kind), std::move(error));
    } catch (...) {
    }
}

}  // namespace oxlen
