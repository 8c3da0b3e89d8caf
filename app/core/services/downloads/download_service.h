#pragma once

// The transfer side of downloads: one download's bytes from an http(s) server into
// "<name>.part" in the downloads folder, renamed to its final name when whole. Every file step
// asks the worker first whether it is still current, so that a worker the controller has given
// up on leaves nothing behind.

#include "core/models/media.h"
#include "core/net/http_client.h"
#include "core/services/storage/store_folders.h"
#include "core/util/async.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace oxlen {

// One transfer as a worker asks for it.
struct DownloadJob {
    // The resolved address; only http and https are fetched.
    QString url;
    QString fileName;
    // The item's own headers (User-Agent, Referer and Origin are sent when usable).
    MediaHeaders headers;
    // Fired by the worker when the transfer should ask isCancelled now.
    CancelToken cancelSignal;
    std::function<bool()> isCancelled;
    // Asked after every written chunk: a held transfer stops its request, waits in
    // waitWhileHeld and then starts again from the first byte.
    std::function<bool()> isHeld;
    std::function<QFuture<void>()> waitWhileHeld;
    // Filled by the transfer while a request runs: called when the download was just held, it
    // stops the request at once instead of after the next chunk.
    std::shared_ptr<std::function<void()>> holdWaker;
    // (received, expected total or -1): once before the body, then after every written chunk.
    std::function<void(qint64, qint64)> onProgress;
    std::function<void(qint64, qint64)> onBytes;
};

class DownloadService {
public:
    // `http` and `timers` must outlive the service.
    DownloadService(net::HttpClient& http, StoreFolders folders, Timers& timers);

    net::HttpClient& http() const { return http_; }

    // "<cache>/downloads"; not created here (the transfer creates it).
    QString defaultDownloadsDirectory() const;
    // The folders of earlier versions, still searched: "<support>/downloads". Not created.
    QStringList legacyDownloadsDirectories() const;

    // "<part path>.meta"; deleting a missing one is no error.
    static QString resumeMetaPath(const QString& partPath);
    static bool deleteResumeMeta(const QString& partPath);

    // Answers the final path. Fails with DownloadCancelledException, DownloadFailureException
    // ("downloadInvalidUrl", "downloadHttpStatus:<n>", "downloadInterrupted", "downloadEmpty",
    // "downloadOutOfSpace") or the HTTP client's and file system's own errors. The part file is
    // kept on failure.
    QFuture<QString> download(DownloadJob job, QObject* context);

    // Limits of one request: to the response and between two chunks (30 s each).
    void setTimeouts(std::chrono::milliseconds response, std::chrono::milliseconds idle);

private:
    net::HttpClient& http_;
    StoreFolders folders_;
    Timers& timers_;
    std::chrono::milliseconds responseTimeout_{30000};
    std::chrono::milliseconds idleTimeout_{30000};
};

// Cleans a name given to the transfer: path and reserved characters and controls to "_",
// white-space runs to one blank, trimmed, "oxlen-video" when nothing is left.
QString safeTransferFileName(const QString& name);

}  // namespace oxlen
