#pragma once

// The active source's catalog file read ahead, before the program has its toolkit, its window or
// its store: the file the stored active source names, parsed as plain items on a thread of low
// priority. The catalog's load takes those items in place of reading the file when they are what
// it would read: the same file (path, size, modification time, inode); the account markers, kept
// as stored by the read ahead, are then filled with the load's account. Anything else drops them.
// One read ahead at a time; the first load of any catalog after it takes it or drops it.

#include "core/models/media.h"
#include "core/models/playlist.h"
#include "core/services/storage/source_credentials.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class CatalogPrefetch {
public:
    // What the load's caller makes of the items ahead as well (on the same thread, after the
    // read), for the source's type; taken with takePrepared.
    using Preparation = std::function<std::shared_ptr<void>(PlaylistType type, const MediaList& items)>;

    // The file the folder's stored active source names, or nothing when there is none.
    static std::optional<QString> activeCatalogPath(const QString& supportFolder);

    // Reads ahead on a thread of its own (at most `threads` parse it); nothing while another read
    // ahead is pending.
    static void start(const QString& supportFolder, unsigned threads, Preparation prepare = {});
    // The same on this thread: returns when the read ended.
    static void readNow(const QString& supportFolder, unsigned threads, Preparation prepare = {});
    // The read ahead's items for `path` as a load with `account` reads them: waits for a read
    // ahead still running; nothing when there is none or it is of another file (then dropped).
    static std::optional<MediaList> take(const QString& path, const SourceCredentials& account);
    // What the preparation made of the items the last take handed out; once, and nothing when
    // they were dropped or none was made. Any other take drops it.
    static std::shared_ptr<void> takePrepared();
    // The read ahead's items for `path` when any account reads them the same (the file holds no
    // account marker); waits for a read still running only when `wait` (else tells `running`).
    // A read ahead that needs the account is left to take; one of another file is dropped.
    static std::optional<MediaList> takeForAnyAccount(const QString& path, bool wait, bool* running = nullptr);
    // Waits for a running read ahead and drops what it read.
    static void drop();

private:
    static bool begin();
    static void read(const QString& supportFolder, unsigned threads, const Preparation& prepare);
};

// The program's standard data folder as the store will have it, worked out before the toolkit
// exists; empty when unknown.
QString standardSupportFolderAhead();

}  // namespace oxlen
