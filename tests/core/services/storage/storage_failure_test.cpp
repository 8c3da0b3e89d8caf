/*
 * Checks the path of a storage failure from reportStorageFailure to the hook installed with
 * setStorageFailureHook. One test follows the code string and the error object through a recording
 * hook for four kinds of failure. The other shows that a missing, throwing, failing or
 * self-replacing hook does not disturb the reporting caller. The installed hook lasts beyond the
 * call that sets it, so the fixture clears it after each test.
 */
#include "core/services/storage/storage_failure.h"

#include "core/util/async.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace oxlen;

namespace {

class StorageFailureTest : public ::testing::Test {
protected:
    // The hooks capture test locals by reference, so one left installed would write to variables
    // that are gone. TearDown also runs when an ASSERT ends a test early.
    void TearDown() override { setStorageFailureHook({}); }
};

TEST_F(StorageFailureTest, EveryKindReachesTheHookWithItsCodeAndTheError) {
    struct Call {
        QString code;
        std::exception_ptr error;
    };
    std::vector<Call> calls;
    setStorageFailureHook([&](const QString& code, std::exception_ptr error) {
        calls.push_back({code, error});
        return QFuture<void>();
    });
    const struct {
        StorageFailure kind;
        const char* code;
    } cases[] = {
        {StorageFailure::write, "storage_write_failed"},
        {StorageFailure::migration, "storage_migration_failed"},
        {StorageFailure::cleanup, "storage_cleanup_failed"},
        {StorageFailure::downloadPersist, "download_persist_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(storageFailureCode(c.kind), c.code);
        calls.clear();
        const auto error = std::make_exception_ptr(std::runtime_error(c.code));
        reportStorageFailure(c.kind, error);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        // Exception pointers compare by identity, so this holds only if the very same exception
        // object is handed on, not a copy.
        EXPECT_EQ(calls[0].error, error);
    }
}

TEST_F(StorageFailureTest, NoHookAndFailingHooksLeaveTheCallerUntouched) {
    EXPECT_NO_THROW(reportStorageFailure(StorageFailure::cleanup, std::make_exception_ptr(std::runtime_error("x"))));

    int calls = 0;
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void.
    setStorageFailureHook([&](const QString&, std::exception_ptr) -> QFuture<void> {
        ++calls;
        throw std::runtime_error("the hook itself broke");
    });
    EXPECT_NO_THROW(reportStorageFailure(StorageFailure::write, {}));
    EXPECT_EQ(calls, 1);

    setStorageFailureHook([&](const QString&, std::exception_ptr) {
        ++calls;
        return failedFuture<void>(std::make_exception_ptr(std::runtime_error("sending failed")));
    });
    EXPECT_NO_THROW(reportStorageFailure(StorageFailure::migration, {}));
    EXPECT_EQ(calls, 2);

    // A hook that replaces itself while it runs.
    setStorageFailureHook([&](const QString&, std::exception_ptr) {
        ++calls;
        setStorageFailureHook({});
        return QFuture<void>();
    });
    // The first report raises the count from 2 to 3 and removes the hook; the second finds none,
    // so the count stays at 3.
    reportStorageFailure(StorageFailure::write, {});
    reportStorageFailure(StorageFailure::write, {});
    EXPECT_EQ(calls, 3);
}

}  // namespace
