#pragma once

// Where downloaded files live: the folder downloads go to now, and the folders earlier versions
// used. Only named here, never created.

#include "core/services/storage/store_folders.h"

#include <QString>
#include <QStringList>

namespace oxlen {

// "downloads" in the application-cache folder. Throws std::runtime_error when there is no cache
// folder (a relative name would point into the working directory).
QString defaultDownloadsDirectory(const StoreFolders& folders);
// "downloads" in the application-support folder. Throws std::runtime_error when there is no
// support folder.
QStringList legacyDownloadsDirectories(const StoreFolders& folders);

}  // namespace oxlen
