#pragma once

#include <QString>

namespace oxlen {

// The folders the store keeps files in; tests give temporary ones.
struct StoreFolders {
    QString support;  // application support: preferences, catalogs, guides
    QString cache;    // application cache: artwork, downloads

    // The platform's standard folders for this application.
    static StoreFolders standard();
};

}  // namespace oxlen
