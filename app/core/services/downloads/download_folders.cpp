/*
 * Both paths come from one helper that appends the same folder name to a different root, so the
 * current and older folders differ only in their root, and an empty root throws with the caller's
 * text.
 */
#include "core/services/downloads/download_folders.h"

#include <QDir>

#include <stdexcept>

namespace oxlen {
namespace {

const QString kDownloads = QStringLiteral("downloads");

QString downloadsIn(const QString& root, const char* what) {
    if (root.isEmpty()) throw std::runtime_error(what);
    return QDir(root).filePath(kDownloads);
}

}  // namespace

QString defaultDownloadsDirectory(const StoreFolders& folders) {
    return downloadsIn(folders.cache, "no application cache folder");
}

QStringList legacyDownloadsDirectories(const StoreFolders& folders) {
    return {downloadsIn(folders.support, "no application support folder")};
}

}  // namespace oxlen
