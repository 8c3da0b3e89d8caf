#include "core/services/storage/storage_failure.h"

namespace oxlen {
namespace {

StorageFailureHook& hookSlot() {
    static StorageFailureHook hook;
    return hook;
}

}  // namespace

QString storageFailureCode(StorageFailure failure) {
    switch (failure) {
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

void reportStorageFailure(StorageFailure failure, std::exception_ptr error) noexcept {
    try {
        if (const StorageFailureHook& hook = hookSlot()) (void)hook(storageFailureCode(failure), std::move(error));
    } catch (...) {
    }
}

}  // namespace oxlen
