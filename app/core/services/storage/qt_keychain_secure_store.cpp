/*
 * Runs each keyring operation as an asynchronous QtKeychain job and hands the caller a QFuture for
 * its outcome. Reading, writing and removing follow one path: start a promise, build the job,
 * connect its finished signal, start the job and return the future at once. The handler later
 * fills in the result or an exception and finishes the promise. Job errors pass through one
 * mapping, so callers see only SecureStoreError.
 */
#include "core/services/storage/qt_keychain_secure_store.h"

#include <QPromise>

#include <qt6keychain/keychain.h>

#include <memory>

namespace oxlen {
namespace {

// The job's error as ours. The job's own text can name the key but never holds the value.
SecureStoreError errorOf(const QKeychain::Job& job) {
    using Code = SecureStoreError::Code;
    const std::string what = "secure store: " + job.errorString().toStdString();
    // A missing backend and a refusal by the system or the user get codes of their own; every
    // other error becomes failed.
    switch (job.error()) {
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented: return SecureStoreError(Code::unavailable, what);
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser: return SecureStoreError(Code::denied, what);
        default: return SecureStoreError(Code::failed, what);
    }
}

// The job deletes itself after it has finished, so callers must not delete it or keep the pointer.
template <class Job>
Job* makeJob(const QString& service, const QString& key) {
    auto* job = new Job(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

}  // namespace

QtKeychainSecureStore::QtKeychainSecureStore(QString service) : service_(std::move(service)) {}

QFuture<std::optional<QString>> QtKeychainSecureStore::read(const QString& key) {
    // Shared with the handler, because this function returns before the job is done and the
    // promise must live until then.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* done) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(done);
        if (done->error() == QKeychain::NoError)
            promise->addResult(std::optional<QString>(read->textData()));
        else if (done->error() == QKeychain::EntryNotFound)
            promise->addResult(std::optional<QString>());
        else
            promise->setException(std::make_exception_ptr(errorOf(*done)));
        promise->finish();
    });
    // Started only after the handler is connected, so the finished signal cannot be missed.
    job->start();
    return promise->future();
}

QFuture<void> QtKeychainSecureStore::write(const QString& key, const QString& value) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* done) {
        if (done->error() != QKeychain::NoError) promise->setException(std::make_exception_ptr(errorOf(*done)));
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> QtKeychainSecureStore::remove(const QString& key) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* done) {
        // An entry that was not there counts as removed, as the interface promises.
        if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
            promise->setException(std::make_exception_ptr(errorOf(*done)));
        promise->finish();
    });
    job->start();
    return promise->future();
}

}  // namespace oxlen
