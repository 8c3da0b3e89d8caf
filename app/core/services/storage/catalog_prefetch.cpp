#include "core/services/storage/catalog_prefetch.h"

#include "core/models/playlist_json.h"
#include "core/services/storage/catalog_file.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/preference_keys.h"
#include "core/services/storage/sqlite_preferences_store.h"
#include "core/services/storage/storage_errors.h"
#include "core/util/async.h"
#include "core/util/json.h"
#include "core/util/startup_steps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace oxlen {
namespace {

// What tells a file from the one it is replaced by: saves write a new file and rename it over.
struct FileStamp {
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), quint64(st.st_dev),
                     quint64(st.st_ino)};
}

struct Slot {
    std::mutex mutex;
    std::condition_variable finished;
    bool pending = false;  // from the start until taken or dropped
    bool running = false;
    QString path;
    std::optional<FileStamp> stamp;
    std::optional<MediaList> items;
    bool mayHoldMarkers = true;
    std::shared_ptr<void> prepared;        // with `items`
    std::shared_ptr<void> handedPrepared;  // with the items the last take handed out
    std::thread thread;

    // A process that ends while the read runs waits for it.
    ~Slot() {
        if (thread.joinable()) thread.join();
    }
};

// Whether `path` is the file read as `readPath` with `stamp`: not replaced since.
bool sameFile(const QString& readPath, const std::optional<FileStamp>& stamp, const QString& path) {
    return stamp && QDir::cleanPath(readPath) == QDir::cleanPath(path) && stampOf(path) == stamp;
}

Slot& slot() {
    static Slot one;
    return one;
}

// Waits for a running read and hands out what it left; the slot is empty afterwards.
struct Taken {
    QString path;
    std::optional<FileStamp> stamp;
    std::optional<MediaList> items;
    bool mayHoldMarkers = true;
    std::shared_ptr<void> prepared;
};

Taken takeAll() {
    Slot& s = slot();
    std::unique_lock lock(s.mutex);
    s.finished.wait(lock, [&] { return !s.running; });
    Taken out{std::move(s.path), s.stamp, std::move(s.items), s.mayHoldMarkers, std::move(s.prepared)};
    s.items.reset();
    s.stamp.reset();
    s.prepared.reset();
    s.pending = false;
    return out;
}

struct Active {
    QString path;
    PlaylistType type = PlaylistType::m3u;
};

std::optional<Active> activeCatalog(const QString& supportFolder) {
    if (supportFolder.isEmpty()) return std::nullopt;
    const QDir folder(supportFolder);
    const std::optional<QString> text = SqlitePreferencesStore::peekText(
        folder.filePath(SqlitePreferencesStore::fileName()), prefs::activeProfile.name);
    if (!text) return std::nullopt;
    simdjson::dom::parser parser;
    auto doc = json::parse(parser, text->toUtf8());
    json::Object object;
    if (doc.error() || doc.value().get(object) != simdjson::SUCCESS) return std::nullopt;
    const PlaylistProfile profile = playlistProfileFromJson(doc.value());
    if (!isSafeSourceId(profile.id)) return std::nullopt;
    const QString path = folder.filePath(LocalStore::catalogFileName(profile.id));
    if (!QFileInfo::exists(path)) return std::nullopt;
    return Active{path, profile.type};
}

}  // namespace

// The data folder QStandardPaths gives the program: the application's name is the program
// file's, and no organisation is set.
QString standardSupportFolderAhead() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0) return {};
    const QString name = QFileInfo(QFile::decodeName(QByteArray(program, qsizetype(length)))).baseName();
    if (name.isEmpty()) return {};
    return QDir::cleanPath(base) + u'/' + name;
}

std::optional<QString> CatalogPrefetch::activeCatalogPath(const QString& supportFolder) {
    if (std::optional<Active> active = activeCatalog(supportFolder)) return active->path;
    return std::nullopt;
}

bool CatalogPrefetch::begin() {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    if (s.pending) return false;
    s.pending = true;
    s.running = true;
    return true;
}

void CatalogPrefetch::read(const QString& supportFolder, unsigned threads, const Preparation& prepare) {
    Slot& s = slot();
    traceStartupStep("prefetch-begin");
    QString path;
    std::optional<FileStamp> stamp;
    std::optional<MediaList> items;
    bool markers = true;
    std::shared_ptr<void> prepared;
    try {
        if (const std::optional<Active> active = activeCatalog(supportFolder)) {
            path = active->path;
            // Taken before the read: a file replaced meanwhile has another stamp.
            stamp = stampOf(path);
            if (stamp)
                items = catalogfile::load(path, {}, {.maxThreads = threads, .mayHoldMarkers = &markers, .raw = true});
            if (items && prepare) {
                // On threads of its own, made here (so with this thread's priority) and gone
                // after it: the shared pool's threads keep the normal one.
                QThreadPool pool;
                pool.setMaxThreadCount(int(threads));
                const WorkerPoolOverride own(pool);
                prepared = prepare(active->type, *items);
            }
        }
    } catch (...) {
        items.reset();
        prepared.reset();
    }
    traceStartupStep("prefetch-end");
    std::lock_guard done(s.mutex);
    s.path = std::move(path);
    s.stamp = stamp;
    s.items = std::move(items);
    s.mayHoldMarkers = markers;
    s.prepared = std::move(prepared);
    s.running = false;
    s.finished.notify_all();
}

void CatalogPrefetch::start(const QString& supportFolder, unsigned threads, Preparation prepare) {
    if (!begin()) return;
    Slot& s = slot();
    if (s.thread.joinable()) s.thread.join();  // an earlier read, taken already
    s.thread = std::thread([supportFolder, threads, prepare = std::move(prepare)] {
        // Behind the program's own start: its toolkit and its window go first.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
        read(supportFolder, threads, prepare);
    });
}

void CatalogPrefetch::readNow(const QString& supportFolder, unsigned threads, Preparation prepare) {
    if (begin()) read(supportFolder, threads, prepare);
}

std::optional<MediaList> CatalogPrefetch::take(const QString& path, const SourceCredentials& account) {
    Slot& s = slot();
    {
        std::lock_guard lock(s.mutex);
        s.handedPrepared.reset();
        if (!s.pending) return std::nullopt;
    }
    Taken ahead = takeAll();
    if (!ahead.items) return std::nullopt;
    if (sameFile(ahead.path, ahead.stamp, path)) {
        traceStartupStep("prefetch-taken");
        // Read raw: its markers filled now as the load with the account fills them.
        if (ahead.mayHoldMarkers) catalogfile::fillAccount(*ahead.items, account);
        std::lock_guard lock(s.mutex);
        s.handedPrepared = std::move(ahead.prepared);
        return std::move(ahead.items);
    }
    traceStartupStep("prefetch-dropped");
    return std::nullopt;
}

std::optional<MediaList> CatalogPrefetch::takeForAnyAccount(const QString& path, bool wait, bool* running) {
    Slot& s = slot();
    std::unique_lock lock(s.mutex);
    s.handedPrepared.reset();
    if (running) *running = false;
    if (!s.pending) return std::nullopt;
    if (s.running && !wait) {
        if (running) *running = true;
        return std::nullopt;
    }
    s.finished.wait(lock, [&] { return !s.running; });
    if (!s.items || s.mayHoldMarkers) return std::nullopt;
    if (!sameFile(s.path, s.stamp, path)) {
        lock.unlock();
        drop();
        traceStartupStep("prefetch-dropped");
        return std::nullopt;
    }
    traceStartupStep("prefetch-taken");
    MediaList items = std::move(*s.items);
    s.items.reset();
    s.stamp.reset();
    s.handedPrepared = std::move(s.prepared);
    s.pending = false;
    return items;
}

std::shared_ptr<void> CatalogPrefetch::takePrepared() {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.handedPrepared, nullptr);
}

void CatalogPrefetch::drop() {
    Slot& s = slot();
    {
        std::lock_guard lock(s.mutex);
        s.handedPrepared.reset();
        if (!s.pending) return;
    }
    takeAll();
}

}  // namespace oxlen
