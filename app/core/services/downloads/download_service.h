#pragma once

// The transfer side of downloads: the HTTP client it fetches with and the folders downloads
// live in. The transfer itself is not here yet.

#include "core/net/http_client.h"
#include "core/services/storage/store_folders.h"
#include "core/util/timers.h"

#include <QString>
#include <QStringList>

namespace oxlen {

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

private:
    net::HttpClient& http_;
    StoreFolders folders_;
    Timers& timers_;
};

}  // namespace oxlen
