#include "core/services/downloads/download_service.h"

#include <QFile>

namespace oxlen {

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

bool DownloadService::deleteResumeMeta(const QString& partPath) {
    const QString meta = resumeMetaPath(partPath);
    return !QFile::exists(meta) || QFile::remove(meta);
}

}  // namespace oxlen
