/*
 * Downloads one http(s) address into a part file and renames it to the final name once the size
 * checks pass. download() wraps the job in a shared Transfer: start() checks the address and makes
 * the folder, attempt() runs one request, and settle() leads to finish(), to a failure, or through
 * a hold back to attempt(). The response and chunk callbacks run inside the fetch, so a step's
 * real error is kept in failure_ and read after the fetch has ended. The continuations hold the
 * Transfer and keep it alive; the cancel hook and the hold waker refer to it weakly.
 */
#include "core/services/downloads/download_service.h"

#include "core/net/fetch.h"
#include "core/services/downloads/download_failure_exception.h"
#include "core/services/downloads/download_file_names.h"
#include "core/util/fresh_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>
#include <cerrno>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace oxlen {

namespace {

bool isOutOfSpace(int error) {
    return error == ENOSPC;
}

// The code decides what happens next: the worker tries "downloadInterrupted" again, but a full
// disk ends the download at once.
DownloadFailureException writeFailure(int error) {
    if (isOutOfSpace(error))
        return DownloadFailureException(QStringLiteral("downloadOutOfSpace"), QStringLiteral("Cihazda yer kalmadı."));
    return DownloadFailureException(QStringLiteral("downloadInterrupted"), QStringLiteral("Dosya yazma hatası."));
}

DownloadFailureException invalidUrl() {
    return DownloadFailureException(QStringLiteral("downloadInvalidUrl"),
                                    QStringLiteral("İndirilecek içerik adresi geçersiz."));
}

bool usableHeaderValue(const QString& value) {
    // A line break inside a value would end the header and start another one, so such a value is
    // dropped whole.
    return !value.trimmed().isEmpty() && !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'));
}

// Picks three known names from the item's headers, in any letter case, and drops the others. The
// last usable User-Agent wins; without one the default stays.
net::HttpHeaders requestHeaders(const MediaHeaders& item) {
    QByteArray userAgent = "OXLEN/1.0";
    net::HttpHeaders headers;
    for (const auto& [name, value] : item) {
        if (!usableHeaderValue(value)) continue;
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            userAgent = value.toUtf8();
        else if (name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0)
            headers.append({"referer", value.toUtf8()});
        else if (name.compare(QLatin1String("Origin"), Qt::CaseInsensitive) == 0)
            headers.append({"origin", value.toUtf8()});
    }
    // Prepended in reverse, so user-agent ends up first and accept second.
    headers.prepend({"accept", "*/*"});
    headers.prepend({"user-agent", userAgent});
    return headers;
}

std::optional<qint64> declaredLength(const net::HttpHeaders& headers) {
    const QByteArray encoding = net::headerValue(headers, "content-encoding").trimmed().toLower();
    // With an encoding such as gzip the declared length counts the encoded bytes, which need not
    // match the bytes written, so it is not used for the size checks.
    if (!encoding.isEmpty() && encoding != "identity") return std::nullopt;
    bool ok = false;
    const qint64 length = net::headerValue(headers, "content-length").trimmed().toLongLong(&ok);
    // A missing or malformed length, or one such as -5, means "unknown"; progress then reports -1
    // as the total and finish() skips its comparisons.
    if (!ok || length < 0) return std::nullopt;
    return length;
}

// One transfer: attempts from the first byte until one ends whole, fails, or is cancelled.
class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    Transfer(net::HttpClient& http, Timers& timers, DownloadJob job, QString folder, QObject* context,
             net::FetchLimits limits)
        : http_(http),
          timers_(timers),
          job_(std::move(job)),
          folder_(std::move(folder)),
          context_(context),
          limits_(limits) {}

    ~Transfer() { closeFile(); }

    // Problems found before the request come back as a failed future, not as a throw, so the
    // caller has one way to handle errors.
    QFuture<QString> start() {
        // Strict mode refuses a malformed address instead of repairing it.
        const QUrl url(job_.url, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            url.host().isEmpty())
            return failedFuture<QString>(std::make_exception_ptr(invalidUrl()));
        url_ = url;
        try {
            checkCancelled();
            // mkpath also succeeds when the folder is already there.
            if (!QDir().mkpath(folder_)) throw std::runtime_error("Failed to create the downloads folder");
        } catch (...) {
            return failedFuture<QString>(std::current_exception());
        }
        // For example "a.mp4" is written as "a.mp4.part" and renamed to "a.mp4" in the same
        // folder.
        finalPath_ = folder_ + QLatin1Char('/') + safeTransferFileName(job_.fileName);
        partPath_ = finalPath_ + QStringLiteral(".part");
        return attempt();
    }

private:
    // Not a failure: it unwinds a running fetch when the download is held, and failedAttempt turns
    // it into a wait and a restart.
    struct HeldStop : std::exception {};

    // A job without an isCancelled function passes this check every time.
    void checkCancelled() const {
        if (job_.isCancelled && job_.isCancelled()) throw DownloadCancelledException();
    }

    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        // Resetting to -1 makes a second call harmless; otherwise it could close a descriptor
        // number that has since been given to another file.
        fd_ = -1;
    }

    void openPart() {
        // Checked before the file is touched, so a worker that has been given up does not replace
        // a part file another worker may be filling.
        checkCancelled();
        closeFile();
        // Each attempt starts at the first byte, in a file of its own: a link planted at the path
        // is removed, never written through.
        fd_ = createFreshFile(partPath_, 0644);
        if (fd_ < 0) {
            // Copied at once, because later calls may overwrite errno.
            const int error = errno;
            if (isOutOfSpace(error)) throw writeFailure(error);
            throw std::runtime_error("Failed to open the partial download file");
        }
    }

    void write(QByteArrayView chunk) {
        checkCancelled();
        const char* data = chunk.data();
        qsizetype left = chunk.size();
        // The system may take less than it was given: of 10000 bytes it may write 4096, and the
        // next round offers the remaining 5904.
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, size_t(left));
            if (written < 0) {
                // A signal interrupted the call before anything was written, so the same bytes are
                // offered again.
                if (errno == EINTR) continue;
                throw writeFailure(errno);
            }
            data += written;
            left -= written;
        }
        // A cancel that came during the write stops here, before the chunk is counted or reported.
        checkCancelled();
        received_ += chunk.size();
        const qint64 expected = expected_.value_or(-1);
        if (job_.onProgress) job_.onProgress(received_, expected);
        if (job_.onBytes) job_.onBytes(received_, expected);
        // Asked last, so the chunk is already on disk and reported when the hold unwinds the
        // fetch.
        if (job_.isHeld && job_.isHeld()) throw HeldStop();
    }

    QFuture<QString> attempt() {
        // State of the previous attempt is cleared, since a restart after a hold begins at byte 0
        // and an old failure_ would be taken for the new request's error.
        received_ = 0;
        expected_.reset();
        failure_ = nullptr;
        // The worker's cancel signal stops the request at once when the worker is done with it.
        net::FetchOptions options;
        options.limits = limits_;
        options.failOnHttpStatus = true;
        options.cancel = fetchCancel_ = CancelToken();
        // Both callbacks below keep their own copy of this attempt's token, so a late call cannot
        // stop the request of a later attempt.
        const CancelToken stop = fetchCancel_;
        const std::weak_ptr<Transfer> weak = weak_from_this();
        cancelHook_ = job_.cancelSignal.onCancel([weak, stop] {
            const auto self = weak.lock();
            // The signal is only a prompt to look; isCancelled decides whether the request really
            // stops.
            if (self && self->job_.isCancelled && self->job_.isCancelled() && !stop.isCancelled()) stop.cancel();
        });
        if (job_.holdWaker)
            *job_.holdWaker = [weak, stop] {
                const auto self = weak.lock();
                if (!self || stop.isCancelled() || !self->job_.isHeld || !self->job_.isHeld()) return;
                // Set before the stop, because the fetch then ends as cancelled, and without this
                // failedAttempt would report a cancelled download instead of waiting out the hold.
                self->failure_ = std::make_exception_ptr(HeldStop());
                stop.cancel();
            };
        options.onResponse = [this](int status, const net::HttpHeaders& headers) {
            // An error response leaves the part file untouched; the fetch itself is set to fail on
            // such a status.
            if (status < 200 || status > 299) return;
            guardedStep([&] {
                // The length is read first, because the opening progress report and finish() both
                // depend on it.
                expected_ = declaredLength(headers);
                openPart();
                if (job_.onProgress) job_.onProgress(0, expected_.value_or(-1));
            });
        };
        options.sink = [this](QByteArrayView chunk) { guardedStep([&] { write(chunk); }); };
        net::HttpRequest request;
        request.url = url_;
        request.headers = requestHeaders(job_.headers);
        request.refuseHttpsToHttp = true;
        // The continuation's strong reference keeps the transfer alive during the fetch, which the
        // callbacks capturing a plain "this" rely on.
        const auto self = shared_from_this();
        return thenOn(net::fetch(http_, timers_, request, std::move(options), context_), context_,
                      [self](QFuture<net::FetchResult> done) { return self->settle(done); });
    }

    // Keeps the real error of a step that runs inside the fetch (which reports only its kind).
    template <class F>
    void guardedStep(F&& step) {
        try {
            step();
        } catch (...) {
            failure_ = std::current_exception();
            // Thrown again so that the fetch stops; failedAttempt later prefers the kept error to
            // the fetch's own.
            throw;
        }
    }

    QFuture<QString> settle(QFuture<net::FetchResult> done) {
        // The hook and the waker are taken away first, so that they cannot act on a request that
        // has ended. The file is closed before it is measured, renamed or opened anew.
        job_.cancelSignal.remove(cancelHook_);
        if (job_.holdWaker) *job_.holdWaker = {};
        closeFile();
        try {
            done.waitForFinished();
        } catch (const net::FetchError& e) {
            return failedAttempt(e);
        } catch (...) {
            return failedFuture<QString>(std::current_exception());
        }
        // Qualified because the member attempt() would otherwise hide the free function of the
        // same name.
        return oxlen::attempt([this] { return finish(); });
    }

    QFuture<QString> failedAttempt(const net::FetchError& error) {
        // An error from one of our own steps says more than the fetch's kind, so it is looked at
        // first.
        if (failure_) {
            try {
                std::rethrow_exception(failure_);
            } catch (const HeldStop&) {
                return holdThenRestart();
            } catch (...) {
                return failedFuture<QString>(std::current_exception());
            }
        }
        try {
            switch (error.kind()) {
                // No step of ours failed, so the stop came from outside, as when the cancel hook
                // fires.
                case net::FetchError::Kind::cancelled: throw DownloadCancelledException();
                case net::FetchError::Kind::httpStatus:
                    throw DownloadFailureException(
                        QStringLiteral("downloadHttpStatus:%1").arg(error.status()),
                        QStringLiteral("İndirme sunucusu HTTP %1 döndürdü.").arg(error.status()));
                // Given the interrupted code, so the worker treats a silent server as worth
                // another try.
                case net::FetchError::Kind::idleTimeout:
                    throw DownloadFailureException(QStringLiteral("downloadInterrupted"),
                                                   QStringLiteral("Sunucu yanıt vermeyi kesti."));
                // Passed on as a FetchError, whose kind the worker reads to decide on a retry.
                default: throw error;
            }
        } catch (...) {
            return failedFuture<QString>(std::current_exception());
        }
    }

    // Held between two chunks: the request has stopped; after the hold it starts again from the
    // first byte (continuing the part file would need the server's validators).
    QFuture<QString> holdThenRestart() {
        // Without a waitWhileHeld function the restart follows at once.
        QFuture<void> released = job_.waitWhileHeld ? job_.waitWhileHeld() : doneFuture();
        const auto self = shared_from_this();
        return thenOn(released, context_, [self](const QFuture<void>&) {
            try {
                // The wait also ends when the download is cancelled or given up, so being released
                // does not yet mean it may go on.
                self->checkCancelled();
            } catch (...) {
                return failedFuture<QString>(std::current_exception());
            }
            return self->attempt();
        });
    }

    QString finish() {
        // With 1000 bytes declared and 800 received this fails as interrupted, which the worker
        // retries. An unknown or zero length skips the comparison.
        if (expected_ && *expected_ > 0 && received_ != *expected_)
            throw DownloadFailureException(
                QStringLiteral("downloadInterrupted"),
                QStringLiteral("Sunucudan eksik veri geldi (%1/%2 byte).").arg(received_).arg(*expected_));
        checkCancelled();
        const QFileInfo part(partPath_);
        // Measured on disk, independently of the received_ counter; a part file that has vanished
        // counts as 0 bytes and fails below.
        const qint64 length = part.isFile() ? part.size() : 0;
        checkCancelled();
        if (length == 0 || (expected_ && *expected_ > 0 && *expected_ != length))
            throw DownloadFailureException(QStringLiteral("downloadEmpty"),
                                           QStringLiteral("Sunucudan boş dosya geldi."));
        checkCancelled();
        // exists() follows links, so a link with a missing target is noticed only by isSymLink().
        if (QFileInfo(finalPath_).exists() || QFileInfo(finalPath_).isSymLink()) {
            checkCancelled();
            QFile::remove(finalPath_);
        }
        checkCancelled();
        // Both names are in one folder, so the rename is a single step and the final name does not
        // show a half-written file.
        if (::rename(QFile::encodeName(partPath_).constData(), QFile::encodeName(finalPath_).constData()) != 0) {
            const int error = errno;
            if (isOutOfSpace(error)) throw writeFailure(error);
            throw std::runtime_error("Failed to move the finished download into place");
        }
        DownloadService::deleteResumeMeta(partPath_);
        return finalPath_;
    }

    net::HttpClient& http_;
    Timers& timers_;
    DownloadJob job_;
    QString folder_;
    QObject* context_;
    net::FetchLimits limits_;
    QUrl url_;
    QString finalPath_;
    QString partPath_;
    // -1 while no part file is open.
    int fd_ = -1;
    // Bytes written in the current attempt, not the sum over restarts.
    qint64 received_ = 0;
    // Empty when the response gave no usable length.
    std::optional<qint64> expected_;
    // Error thrown by our own step in the current attempt; null when there was none.
    std::exception_ptr failure_;
    CancelToken fetchCancel_;
    CancelToken::CallbackId cancelHook_ = 0;
};

}  // namespace

DownloadService::DownloadService(net::HttpClient& http, StoreFolders folders, Timers& timers)
    : http_(http), folders_(std::move(folders)), timers_(timers) {}

QString DownloadService::defaultDownloadsDirectory() const {
    return folders_.cache + QStringLiteral("/downloads");
}

QStringList DownloadService::legacyDownloadsDirectories() const {
    return {folders_.support + QStringLiteral("/downloads")};
}

QString DownloadService::resumeMetaPath(const QString& partPath) {
    return partPath + QStringLiteral(".meta");
}

// True means that no meta file is left, whether or not there was one; false means that it could
// not be removed.
bool DownloadService::deleteResumeMeta(const QString& partPath) {
    const QString meta = resumeMetaPath(partPath);
    return !QFile::exists(meta) || QFile::remove(meta);
}

// Affects downloads started afterwards, since each transfer takes its own copy of the limits.
void DownloadService::setTimeouts(std::chrono::milliseconds response, std::chrono::milliseconds idle) {
    responseTimeout_ = response;
    idleTimeout_ = idle;
}

QFuture<QString> DownloadService::download(DownloadJob job, QObject* context) {
    // The largest possible byte limit, so that a long film is not cut off by its size.
    const net::FetchLimits limits{.responseTimeout = responseTimeout_,
                                  .idleTimeout = idleTimeout_,
                                  .maxBytes = std::numeric_limits<qint64>::max()};
    auto transfer =
        std::make_shared<Transfer>(http_, timers_, std::move(job), defaultDownloadsDirectory(), context, limits);
    return transfer->start();
}

QString safeTransferFileName(const QString& name) {
    return cleanDownloadName(name);
}

}  // namespace oxlen
