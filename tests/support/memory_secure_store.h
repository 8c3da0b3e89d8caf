/*
 * Keeps secrets in a hash and answers each operation before it returns, so a test needs no real
 * keyring. Tests set the public fields directly to seed values, inject failures and hook into
 * calls. Each operation is logged before its failure check, so refused attempts show up in the log
 * too.
 */
#pragma once

#include "core/services/storage/secure_store.h"
#include "core/util/async.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace oxlen::test {

// A keyring in memory. `unavailable` fails every operation as an unreachable keyring does;
// single keys can fail their reads, writes or deletes. Every operation is logged in order.
class MemorySecureStore final : public SecureStore {
public:
    QFuture<std::optional<QString>> read(const QString& key) override {
        log.append(QStringLiteral("read ") + key);
        // Runs ahead of the failure check and the lookup, so a hook that changes `values` or sets
        // `unavailable` affects this very read.
        if (onRead) onRead(key);
        if (unavailable || failReads.contains(key)) return failedFuture<std::optional<QString>>(error());
        const auto it = values.constFind(key);
        // A missing key is a successful read of nullopt; only injected failures give a failed
        // future.
        return readyFuture(it == values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it));
    }
    QFuture<void> write(const QString& key, const QString& value) override {
        log.append(QStringLiteral("write ") + key);
        if (unavailable || failWrites.contains(key)) return failedFuture<void>(error());
        values.insert(key, value);
        // Called once the value is stored; a refused write never gets here.
        if (onWrite) onWrite(key);
        return done();
    }
    QFuture<void> remove(const QString& key) override {
        log.append(QStringLiteral("delete ") + key);
        if (unavailable || failDeletes.contains(key)) return failedFuture<void>(error());
        // Removing an absent key also succeeds.
        values.remove(key);
        return done();
    }

    QHash<QString, QString> values;
    QSet<QString> failReads, failWrites, failDeletes;
    bool unavailable = false;
    std::function<void(const QString&)> onWrite;
    std::function<void(const QString&)> onRead;  // before the read answers
    QStringList log;

private:
    static std::exception_ptr error() {
        return std::make_exception_ptr(
            SecureStoreError(SecureStoreError::Code::unavailable, "secure store: no keyring"));
    }
    static QFuture<void> done() {
        QPromise<void> p;
        p.start();
        p.finish();
        return p.future();
    }
};

}  // namespace oxlen::test
