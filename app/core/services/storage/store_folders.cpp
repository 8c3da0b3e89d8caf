/*
 * Asks QStandardPaths for both paths on each call; the folders it names may not exist yet.
 */
#include "core/services/storage/store_folders.h"

#include <QStandardPaths>

namespace oxlen {

StoreFolders StoreFolders::standard() {
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
}

}  // namespace oxlen
