#pragma once

// The active source's catalog file read ahead, before the program has its toolkit, its window or
// its store: the file the stored active source names, parsed as plain items on a thread of low
// priority. The catalog's load takes those items in place of reading the file when they are what
// it would read: the same file (path, size, modification time, inode) and an account that changes
// nothing in it (the read ahead has none: it fills no account marker). Anything else drops them.
// One read ahead at a time; the first load of any catalog after it takes it or drops it.

#include "core/models/media.h"
#include "core/services/storage/source_credentials.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace oxlen {

class CatalogPrefetch {
public:
    // The file the folder's stored active source names, or nothing when there is none.
    static std::optional<QString> activeCatalogPath(const QString& supportFolder);

    // Reads ahead on a thread of its own (at most `threads` parse it); nothing while another read
    // ahead is pending.
    static void start(const QString& supportFolder, unsigned threads);
    // The same on this thread: returns when the read ended.
    static void readNow(const QString& supportFolder, unsigned threads);
    // The read ahead's items for `path` read with `account`: waits for a read ahead still
    // running; nothing when there is none or it does not match (its items are then dropped).
    static std::optional<MediaList> take(const QString& path, const SourceCredentials& account);
    // Waits for a running read ahead and drops what it read.
    static void drop();

private:
    static bool begin();
    static void read(const QString& supportFolder, unsigned threads);
};

}  // namespace oxlen

// For the host, from the thread that loads the application library: starts the read ahead in the
// program's standard data folder.
extern "C" Q_DECL_EXPORT void oxlen_app_prefetch();
