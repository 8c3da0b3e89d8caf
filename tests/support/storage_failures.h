#pragma once

#include "core/services/storage/storage_failure.h"

#include <QPromise>
#include <QStringList>

namespace oxlen::test {

// Records the storage failures reported while it lives (the codes, in order).
class RecordedStorageFailures {
public:
    RecordedStorageFailures() {
        setStorageFailureHook([this](const QString& code, std::exception_ptr) {
            codes.append(code);
            QPromise<void> p;
            p.start();
            p.finish();
            return p.future();
        });
    }
    ~RecordedStorageFailures() { setStorageFailureHook({}); }
    RecordedStorageFailures(const RecordedStorageFailures&) = delete;
    RecordedStorageFailures& operator=(const RecordedStorageFailures&) = delete;

    QStringList codes;
};

}  // namespace oxlen::test
