/*
 * Turns an image URL into the path of a local file, remembering results in memory and in a JSON
 * index beside the files. A lookup goes through recent failures, the memo, the index and then a
 * download; the first one also reads the index and matches it against the folder. Workers get
 * copies and hand results back through thenOn, so the index, total and memo are changed in this
 * object's continuations. A clear raises generation_, and a step carrying an older number drops
 * its result. Index changes set dirty_ and are written after a delay, or at once after an
 * eviction.
 */
#include "core/services/storage/image_cache_service.h"

#include "core/net/qt_http_client.h"
#include "core/services/catalog/stable_hash.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/storage/best_effort_delete.h"
#include "core/services/storage/durable_file.h"
#include "core/util/iso_date.h"
#include "core/util/json.h"
#include "core/util/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace oxlen {

namespace fs = std::filesystem;

namespace {

const QString kIndexName = QStringLiteral("index.json");
const QString kFolderName = QStringLiteral("image_cache");

QFuture<ImageCacheService::Lookup> nothing() {
    return readyFuture<ImageCacheService::Lookup>(std::nullopt);
}

// The URL as the cache knows it: without its fragment, trimmed.
QString lookupKey(const QString& url) {
    // So "a.png#x" and " a.png" share one key, one file and one download.
    const qsizetype hash = url.indexOf(u'#');
    return (hash < 0 ? url : url.left(hash)).trimmed();
}

// A cache file's name that a fingerprint could have made: the stem before the first ".".
QString fingerprintStem(const QString& name) {
    const qsizetype dot = name.indexOf(u'.');
    if (dot <= 0) return {};
    const QString stem = name.left(dot);
    // Accepts up to 17 lower-case hex digits and minus signs: "-1a2b.png" gives "-1a2b", while
    // "cover.png" gives an empty stem.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f-]{1,17}$"));
    return pattern.match(stem).hasMatch() ? stem : QString();
}

// A name inside the folder: anything else in an index is not ours to open or delete.
bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

fs::path toPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString isoLocal(qint64 ms) {
    return toIsoText(QDateTime::fromMSecsSinceEpoch(ms));
}

std::optional<qint64> parseTime(const std::optional<json::Element>& value) {
    if (!value || json::isNull(value)) return std::nullopt;
    const auto parsed = parseIsoDate(json::textForm(*value));
    if (!parsed) return std::nullopt;
    return parsed->toMSecsSinceEpoch();
}

// Deletes whatever is at `path`, ignoring errors (sync: one file).
void removeQuietly(const QString& path) {
    std::error_code ec;
    const fs::path p = toPath(path);
    // symlink_status looks at the link itself: a link to a folder is not passed on as a folder,
    // and a dangling link still counts as present.
    const fs::file_status status = fs::symlink_status(p, ec);
    if (ec || !fs::exists(status)) return;
    try {
        deleteFileSystemEntityNow(path, fs::is_directory(status));
    } catch (...) {
    }
}

}  // namespace

// What a worker read from the cache folder. When listed is false the listing failed, so an absent
// name proves nothing about its file.
struct ImageCacheService::FolderScan {
    bool listed = false;
    std::optional<QByteArray> indexBytes;
    struct File {
        QString name;
        qint64 size = 0;
        qint64 modifiedMs = 0;
    };
    std::vector<File> files;  // regular files other than the index, by name
};

struct ImageCacheService::Adopted {
    QString fingerprint;
    QString name;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

ImageCacheService::ImageCacheService(ImageCacheFolders folders, net::HttpClient& http, const Clock& clock,
                                     Timers& timers, ImageCacheLimits limits, QObject* parent)
    : QObject(parent),
      folders_(std::move(folders)),
      http_(http),
      clock_(clock),
      timers_(timers),
      limits_(limits),
      writeTimer_(timers.oneShot()) {}

ImageCacheService::~ImageCacheService() {
    for (auto& waiter : slotWaiters_) {
        waiter->setException(std::make_exception_ptr(ImageCacheStateError("Cache cleared")));
        waiter->finish();
    }
}

ImageCacheService& ImageCacheService::instance() {
    // Lives for the whole run, like the client it is given.
    static ImageCacheService* service = [] {
        ImageCacheFolders folders;
        folders.cacheRoot = [] {
            const QString root = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            if (root.isEmpty()) throw std::runtime_error("no application cache folder");
            return root;
        };
        folders.legacyRoot = [] { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); };
        net::HttpClient* http = net::makeDefaultHttpClient().release();
        return new ImageCacheService(std::move(folders), *http, SystemClock::instance(), QtTimers::instance());
    }();
    return *service;
}

// Trims and hashes, but cuts no fragment: load() has done that through lookupKey. Blank text gives
// an empty fingerprint.
QString ImageCacheService::fingerprintOf(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty()) return {};
    return legacySignedStableHash64(trimmed);
}

// Makes a future that finishes without error whatever happens to the given one, so that a chain of
// waits goes on after a failure.
template <class T>
QFuture<void> ImageCacheService::settled(QFuture<T> future) {
    return thenOn(future, this, [](QFuture<T> done) {
        try {
            done.waitForFinished();
        } catch (...) {
        }
    });
}

// ---- Lookup -------------------------------------------------------------------------------

QFuture<ImageCacheService::Lookup> ImageCacheService::load(const QString& url) {
    const QString key = lookupKey(url);
    if (key.isEmpty()) return nothing();
    const QString fingerprint = fingerprintOf(key);

    if (const qint64* failedAt = failures_.find(fingerprint)) {
        // With a memory of 60000 ms and a failure at 1000, a call at 50000 still gets nothing and
        // a call at 61000 tries again.
        if (clock_.nowMs() - *failedAt < limits_.failureMemory.count()) {
            if (const auto it = memo_.constFind(fingerprint); it != memo_.cend()) return it->result;
            // The failure outlives its memo when a full memo is emptied, so an empty result is put
            // back without a new fetch.
            if (memo_.size() >= limits_.maxMemo) memo_.clear();
            QFuture<Lookup> none = nothing();
            memo_.insert(fingerprint, Memo{++lastLookupId_, none});
            return none;
        }
        // Both records go: the memo alone would hand out the old empty result just below.
        failures_.remove(fingerprint);
        memo_.remove(fingerprint);
    }

    // A lookup still running is in the memo as well, so a second request for the same URL shares
    // it rather than downloading twice.
    if (const auto it = memo_.constFind(fingerprint); it != memo_.cend()) {
        const QFuture<Lookup> result = it->result;
        touchMemoized(fingerprint);
        return result;
    }
    if (memo_.size() >= limits_.maxMemo) memo_.clear();

    const quint64 id = ++lastLookupId_;
    const QFuture<Lookup> disk = attempt([&] { return loadFromDisk(key, fingerprint); });
    QFuture<Lookup> lookup = thenOn(disk, this, [this, fingerprint, id](QFuture<Lookup> done) -> Lookup {
        runningLookups_.remove(id);
        Lookup file = done.result();  // an unresolvable folder fails the lookup, and the memo keeps that
        if (!file) {
            const auto it = memo_.constFind(fingerprint);
            // A lookup a clear abandoned is no longer in the memo: not a failure of its URL.
            if (it != memo_.cend() && it->id == id) recordFailure(fingerprint);
        }
        return file;
    });
    runningLookups_.insert(id, lookup);
    memo_.insert(fingerprint, Memo{id, lookup});
    return lookup;
}

// A memo hit does not reach lookUpEntry, so the use is noted here; without it an image shown often
// would look old to evict().
void ImageCacheService::touchMemoized(const QString& fingerprint) {
    if (!index_) return;
    CacheEntry* entry = index_->find(fingerprint);
    if (!entry) return;
    entry->lastUsedMs = clock_.nowMs();
    scheduleIndexWrite(generation_);
}

QFuture<ImageCacheService::Lookup> ImageCacheService::loadFromDisk(const QString& key, const QString& fingerprint) {
    // A URL whose secrets were masked would only fetch a refusal (and show the server "***").
    if (hasSensitiveMarkers(key)) return nothing();
    const int generation = generation_;
    // Waits for a clear to finish deleting, since a file stored earlier could go with the old
    // folder.
    const QFuture<void> clearing = pendingClear_ ? settled(*pendingClear_) : doneFuture();
    return thenOn(clearing, this, [this, key, fingerprint, generation](QFuture<void>) -> QFuture<Lookup> {
        if (generation != generation_) return nothing();
        // Must come before loadIndex, which reads dir_. An exception from it fails the lookup
        // instead of counting against the URL.
        const QString dir = ensureDir();
        return thenOn(loadIndex(generation), this,
                      [this, key, fingerprint, generation, dir](QFuture<void>) -> QFuture<Lookup> {
                          return lookUpEntry(key, fingerprint, dir, generation);
                      });
    });
}

QFuture<ImageCacheService::Lookup> ImageCacheService::lookUpEntry(const QString& key, const QString& fingerprint,
                                                                  const QString& dir, int generation) {
    if (generation != generation_ || !index_) return nothing();
    if (CacheEntry* entry = index_->find(fingerprint)) {
        const QString path = dir + u'/' + entry->file;
        const QFileInfo info(path);
        if (info.isFile() && info.size() > 0) {
            entry->lastUsedMs = clock_.nowMs();
            scheduleIndexWrite(generation);
            servedFiles_.insert(path, generation);
            return readyFuture<Lookup>(path);
        }
        // The file is gone or empty. Its size leaves the total before remove() ends the entry, and
        // the download below counts its own.
        totalBytes_ -= entry->bytes;
        index_->remove(fingerprint);
        servedFiles_.remove(path);
        removeQuietly(path);
    }
    // A failed write or a lost slot becomes an empty result here, which load() records as a
    // failure if its memo still stands.
    return thenOn(download(key, fingerprint, dir, generation), this, [key](QFuture<Lookup> done) -> Lookup {
        try {
            return done.result();
        } catch (const std::exception& e) {
            qCDebug(logStorage) << "artwork not stored:" << maskSensitiveUrl(key) << e.what();
            return std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    });
}

// The folder stays fixed once ensureDir has set it, until a clear resets it. Throws when no root
// can be found.
QString ImageCacheService::folderPath() const {
    if (dir_) return *dir_;
    if (!folders_.cacheRoot) throw std::runtime_error("no application cache folder");
    const QString root = folders_.cacheRoot();
    if (root.isEmpty()) throw std::runtime_error("no application cache folder");
    return QDir(root).absoluteFilePath(kFolderName);
}

QString ImageCacheService::ensureDir() {
    const QString dir = folderPath();
    if (!QDir().mkpath(dir))
        throw FileSystemError(QStringLiteral("Creating"), dir, std::make_error_code(std::errc::io_error));
    // Set after the folder exists, so a failed mkpath leaves it as it was.
    dir_ = dir;
    if (!legacyHandled_) {
        // Set before the attempt, so the old folder is tried once per object even when finding it
        // throws.
        legacyHandled_ = true;
        QString legacy;
        try {
            if (folders_.legacyRoot) {
                const QString root = folders_.legacyRoot();
                if (!root.isEmpty()) legacy = QDir(root).absoluteFilePath(kFolderName);
            }
        } catch (...) {
        }
        // If both roots lead to the same folder, the deletion would take the live cache.
        if (!legacy.isEmpty() && QDir::cleanPath(legacy) != QDir::cleanPath(dir)) {
            // Not awaited; errors are nobody's concern.
            (void)runOnWorker([legacy] {
                if (QFileInfo(legacy).isDir() && !QFileInfo(legacy).isSymLink()) {
                    try {
                        deleteFileSystemEntityNow(legacy, true);
                    } catch (...) {
                    }
                }
            });
        }
    }
    return dir;
}

// ---- Index --------------------------------------------------------------------------------

QFuture<void> ImageCacheService::loadIndex(int generation) {
    if (index_) return doneFuture();
    // Lookups that arrive together wait for one scan instead of starting their own.
    if (pendingIndexLoad_) return *pendingIndexLoad_;
    const QString dir = *dir_;
    QFuture<FolderScan> scan = runOnWorker([dir] {
        FolderScan out;
        const QString indexPath = dir + u'/' + kIndexName;
        QFile index(indexPath);
        if (index.exists() && index.open(QIODevice::ReadOnly)) out.indexBytes = index.readAll();
        std::error_code ec;
        fs::directory_iterator it(toPath(dir), ec);
        if (ec) return out;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) return FolderScan{false, out.indexBytes, {}};
            std::error_code statusError;
            if (!fs::is_regular_file(it->symlink_status(statusError)) || statusError) continue;
            const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
            if (name == kIndexName) continue;
            const QFileInfo info(dir + u'/' + name);
            out.files.push_back({name, info.size(), info.lastModified().toMSecsSinceEpoch()});
        }
        // A failed increment turns the iterator into the end one, so the loop also stops on an
        // error. A partial list must not count as listed, or entries of the unseen files would be
        // dropped.
        if (ec) return FolderScan{false, out.indexBytes, {}};
        // By name, so the outcome does not depend on folder order: of unindexed "1a.jpg" and
        // "1a.png", the first usable one is adopted and the other deleted.
        std::sort(out.files.begin(), out.files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        out.listed = true;
        return out;
    });
    const quint64 loadId = ++indexLoadId_;
    QFuture<void> load = thenOn(scan, this, [this, generation, dir](QFuture<FolderScan> done) -> QFuture<void> {
        FolderScan result;
        try {
            result = done.result();
        } catch (...) {
        }
        if (generation != generation_) return doneFuture();
        return reconcileAndInstall(generation, dir, std::move(result));
    });
    QFuture<void> tracked = thenOn(load, this, [this, loadId](QFuture<void> done) {
        // A clear may have let a newer load start; the older one must not remove its successor's
        // record.
        if (indexLoadId_ == loadId) pendingIndexLoad_.reset();
        try {
            done.waitForFinished();
        } catch (...) {
        }
    });
    pendingIndexLoad_ = tracked;
    return tracked;
}

// Reads what it can: a root that is no object gives an empty index, and a member that is no object
// is skipped while the others stay.
ImageCacheService::Index ImageCacheService::parseIndex(const QByteArray& bytes) const {
    Index index;
    try {
        simdjson::dom::parser parser;
        json::Element root;
        if (json::parse(parser, bytes).get(root) != simdjson::SUCCESS || !root.is_object()) return index;
        json::Object members;
        if (root.get_object().get(members) != simdjson::SUCCESS) return index;
        const qint64 now = clock_.nowMs();
        for (const auto field : members) {
            if (!field.value.is_object()) continue;
            const json::Element value = field.value;
            CacheEntry entry;
            entry.cachedAtMs = parseTime(json::field(value, "cachedAt")).value_or(now);
            entry.file = json::stringValue(json::field(value, "file")).value_or(QString());
            // A fractional or quoted size counts as 0; the file size is not looked up here.
            const auto bytesField = json::field(value, "bytes");
            entry.bytes = bytesField && (bytesField->is_int64() || bytesField->is_uint64())
                              ? json::intValue(bytesField).value_or(0)
                              : 0;
            // An entry without lastUsed counts as used when it was cached, and without both as
            // used now, so it does not expire at once.
            entry.lastUsedMs = parseTime(json::field(value, "lastUsed")).value_or(entry.cachedAtMs);
            // A name that leaves the folder is no entry of ours: never stat, serve or delete it.
            if (!isPlainFileName(entry.file)) continue;
            index.set(json::toQString(field.key), std::move(entry));
        }
    } catch (...) {
        // What was read stays; reconciliation brings back the rest.
    }
    return index;
}

// Brings index and folder into line: entries without a file are dropped, files without an entry
// are adopted or deleted, and the outcome is installed.
QFuture<void> ImageCacheService::reconcileAndInstall(int generation, const QString& dir, FolderScan scan) {
    Index index = scan.indexBytes ? parseIndex(*scan.indexBytes) : Index();
    // Without a full listing no entry can be called gone, so the index is taken as read and
    // nothing is deleted as an orphan.
    if (!scan.listed) {
        installIndex(generation, std::move(index), false);
        return doneFuture();
    }
    bool changed = false;
    QSet<QString> present;
    for (const auto& file : scan.files) present.insert(file.name);
    std::vector<QString> gone;
    QSet<QString> named;
    for (const auto& [fingerprint, entry] : index) {
        if (present.contains(entry.file)) {
            named.insert(entry.file);
        } else {
            // Collected first, because removing from the index inside its own loop would upset the
            // iteration.
            gone.push_back(fingerprint);
        }
    }
    for (const QString& fingerprint : gone) index.remove(fingerprint);
    changed = !gone.empty();

    std::vector<FolderScan::File> orphans;
    for (const auto& file : scan.files) {
        if (!named.contains(file.name)) orphans.push_back(file);
    }
    if (orphans.empty()) {
        installIndex(generation, std::move(index), changed);
        return doneFuture();
    }
    // A fingerprint with an entry keeps it: if the index names "1a.png", a stray "1a.jpg" is
    // deleted.
    QSet<QString> taken;
    for (const auto& item : index) taken.insert(item.first);
    const ImageCheckLimits imageLimits = limits_.image;
    // One file after another on a worker; a clear in the meantime waits for this lookup before it
    // deletes the folder, and the result is dropped below.
    QFuture<std::vector<Adopted>> handled = runOnWorker([dir, orphans, taken, imageLimits]() mutable {
        std::vector<Adopted> adopted;
        for (const auto& file : orphans) {
            const QString path = dir + u'/' + file.name;
            try {
                const QString stem = fingerprintStem(file.name);
                bool keep = false;
                // Name and size are tested before the file is read, so a file listed as oversized
                // is not loaded into memory.
                if (!file.name.endsWith(QStringLiteral(".part")) && !stem.isEmpty() && !taken.contains(stem) &&
                    file.size >= 1 && file.size <= imageLimits.maxBytes) {
                    QFile in(path);
                    keep = in.open(QIODevice::ReadOnly) && isUsableImage(in.readAll(), false, imageLimits);
                }
                if (keep) {
                    taken.insert(stem);
                    adopted.push_back({stem, file.name, file.size, file.modifiedMs});
                } else {
                    removeQuietly(path);
                }
            } catch (...) {
            }
        }
        return adopted;
    });
    return thenOn(
        handled, this,
        [this, generation, index = std::move(index), changed](QFuture<std::vector<Adopted>> done) mutable {
            std::vector<Adopted> adopted;
            try {
                adopted = done.result();
            } catch (...) {
            }
            if (generation != generation_) return;
            for (const Adopted& file : adopted) {
                // The modification time serves for both dates, so an old orphan can expire in the
                // same installIndex call.
                index.set(file.fingerprint, CacheEntry{file.name, file.size, file.modifiedMs, file.modifiedMs});
                changed = true;
            }
            installIndex(generation, std::move(index), changed);
        });
}

void ImageCacheService::installIndex(int generation, Index index, bool changed) {
    if (generation != generation_) return;
    index_ = std::move(index);
    totalBytes_ = 0;
    for (const auto& item : *index_) totalBytes_ += item.second.bytes;
    // Set before any write, because writeIndex returns at once while dirty_ is false. When evict()
    // removed something it has already started the write.
    if (changed) dirty_ = true;
    const bool evicted = evict(generation, true, QString());
    if (changed && !evicted) (void)writeIndex(generation);
}

// Two passes: first entries unused for longer than maxAge, then the least recently used. With a
// maximum of 100, a trimmed size of 80 and 110 held, 5 expired leaves 105, so the second pass runs
// down to 80 or less; 15 expired leaves 95 and it does not run.
bool ImageCacheService::evict(int generation, bool expire, const QString& keep) {
    if (generation != generation_ || !index_) return false;
    const qint64 now = clock_.nowMs();
    QSet<QString> victims;
    std::vector<QString> order;
    qint64 victimBytes = 0;
    if (expire) {
        for (const auto& [fingerprint, entry] : *index_) {
            if (fingerprint == keep) continue;
            if (now - entry.lastUsedMs > limits_.maxAge.count()) {
                victims.insert(fingerprint);
                order.push_back(fingerprint);
                victimBytes += entry.bytes;
            }
        }
    }
    qint64 remainder = totalBytes_ - victimBytes;
    if (remainder > limits_.maxCacheBytes) {
        std::vector<std::pair<qint64, QString>> candidates;
        for (const auto& [fingerprint, entry] : *index_) {
            if (fingerprint != keep && !victims.contains(fingerprint))
                candidates.emplace_back(entry.lastUsedMs, fingerprint);
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [lastUsed, fingerprint] : candidates) {
            // Stops at the lower mark rather than the maximum, so the next few images do not each
            // cause another eviction.
            if (remainder <= limits_.trimmedCacheBytes) break;
            const CacheEntry* entry = index_->find(fingerprint);
            victims.insert(fingerprint);
            order.push_back(fingerprint);
            remainder -= entry->bytes;
        }
    }
    if (order.empty()) return false;
    for (const QString& fingerprint : order) {
        const CacheEntry* entry = index_->find(fingerprint);
        if (!entry) continue;
        const QString file = entry->file;
        totalBytes_ -= entry->bytes;
        index_->remove(fingerprint);
        if (dir_) {
            const QString path = *dir_ + u'/' + file;
            servedFiles_.remove(path);
            removeQuietly(path);
        }
    }
    // Memoized results may name deleted files, so all go; images still present are found again
    // through the index.
    memo_.clear();
    dirty_ = true;
    (void)writeIndex(generation);
    raiseRevision();
    return true;
}

void ImageCacheService::scheduleIndexWrite(int generation) {
    if (generation != generation_) return;
    dirty_ = true;
    // An armed timer is left running: many changes share one write, and steady use cannot keep
    // putting it off.
    if (writeTimer_->isArmed()) return;
    writeTimer_->arm(int(limits_.indexWriteDelay.count()),
                     [this, generation] { guarded([&] { (void)writeIndex(generation); }); });
}

QFuture<void> ImageCacheService::writeIndex(int generation) {
    if (runningWrite_) {
        // Writes go one at a time, since two would share the same ".tmp" file. After the wait this
        // starts over, and ends without writing if another waiter's write took in the changes.
        return thenOn(*runningWrite_, this, [this, generation](QFuture<void>) -> QFuture<void> {
            if (generation != generation_) return doneFuture();
            return writeIndex(generation);
        });
    }
    if (generation != generation_ || !dirty_) return doneFuture();
    const quint64 id = ++writeId_;
    QFuture<void> tracked = thenOn(writeIndexNow(generation), this, [this, id](QFuture<void>) {
        if (writeId_ == id) runningWrite_.reset();
    });
    runningWrite_ = tracked;
    return tracked;
}

QFuture<void> ImageCacheService::writeIndexNow(int generation) {
    if (generation != generation_ || !index_ || !dir_) return doneFuture();
    writeTimer_->disarm();
    // Cleared before the worker starts, so a change made during the write sets it again and gets a
    // write of its own.
    dirty_ = false;
    // Encoded here, not on the worker, which gets a copy the index can no longer change.
    const QByteArray bytes = encodeIndex();
    const QString path = *dir_ + u'/' + kIndexName;
    return settled(runOnWorker([path, bytes] { replaceFileContents(path, bytes); }));
}

QByteArray ImageCacheService::encodeIndex() const {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writer.StartObject();
    for (const auto& [fingerprint, entry] : *index_) {
        const QByteArray key = fingerprint.toUtf8();
        json::writeKey(writer, std::string_view(key.constData(), size_t(key.size())));
        writer.StartObject();
        json::writeKey(writer, "file");
        json::writeString(writer, entry.file);
        json::writeKey(writer, "bytes");
        writer.Int64(entry.bytes);
        json::writeKey(writer, "cachedAt");
        json::writeString(writer, isoLocal(entry.cachedAtMs));
        json::writeKey(writer, "lastUsed");
        json::writeString(writer, isoLocal(entry.lastUsedMs));
        writer.EndObject();
    }
    writer.EndObject();
    return json::toBytes(buffer);
}

void ImageCacheService::raiseRevision() {
    ++revision_;
    revisionNotifier_.notifyListeners();
}

// ---- Size, clear, eviction of a broken file ------------------------------------------------

QFuture<qint64> ImageCacheService::sizeBytes() {
    // Measured on disk instead of taken from totalBytes_, so it works before the index is loaded
    // and includes leftover partial files.
    QString dir;
    try {
        dir = folderPath();
    } catch (...) {
        return readyFuture<qint64>(0);
    }
    QFuture<qint64> counted = runOnWorker([dir]() -> qint64 {
        std::error_code ec;
        fs::directory_iterator it(toPath(dir), ec);
        if (ec) return 0;
        qint64 total = 0;
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) return 0;
            std::error_code statusError;
            if (!fs::is_regular_file(it->symlink_status(statusError)) || statusError) continue;
            if (it->path().filename() == "index.json") continue;
            const auto size = fs::file_size(it->path(), statusError);
            // A file that vanished since it was listed is left out, while a failed listing gives 0
            // for the whole.
            if (!statusError) total += qint64(size);
        }
        return ec ? 0 : total;
    });
    return thenOn(counted, this, [](QFuture<qint64> done) -> qint64 {
        try {
            return done.result();
        } catch (...) {
            return 0;
        }
    });
}

QFuture<void> ImageCacheService::clear() {
    // Taken before anything is cancelled, as each lookup removes itself from the map when it ends.
    const QList<QFuture<Lookup>> lookups = runningLookups_.values();

    // Raised before any waiter or fetch is ended, so that code resumed by those calls already sees
    // itself as out of date.
    ++generation_;
    index_.reset();
    pendingIndexLoad_.reset();
    memo_.clear();
    failures_.clear();
    servedFiles_.clear();
    writeTimer_->disarm();
    dirty_ = false;
    totalBytes_ = 0;
    const std::optional<QFuture<void>> write = runningWrite_;

    // Moved out first, because finishing a promise may run code that changes the queue. The error
    // ends download() before its release step, which fits: a waiter holds no slot.
    auto waiters = std::move(slotWaiters_);
    slotWaiters_.clear();
    for (auto& waiter : waiters) {
        waiter->setException(std::make_exception_ptr(ImageCacheStateError("Cache cleared")));
        waiter->finish();
    }
    std::vector<QFuture<void>> cancellations;
    // A copy, since a cancelled fetch may erase its own canceller while the loop runs.
    const auto cancellers = fetchCancellers_;
    for (const auto& [id, cancel] : cancellers) {
        try {
            cancellations.push_back(cancel());
        } catch (...) {
        }
    }

    QString dir;
    try {
        dir = folderPath();
    } catch (...) {
    }

    // Order matters: an earlier clear, the cancelled fetches, the running index write and the old
    // lookups all end before the folder goes. A write still running could otherwise put a file
    // back after the deletion.
    QFuture<void> chain = pendingClear_ ? settled(*pendingClear_) : doneFuture();
    for (const QFuture<void>& cancellation : cancellations) {
        chain = thenOn(chain, this, [this, cancellation](QFuture<void>) { return settled(cancellation); });
    }
    if (write) chain = thenOn(chain, this, [this, w = *write](QFuture<void>) { return settled(w); });
    for (const QFuture<Lookup>& lookup : lookups) {
        chain = thenOn(chain, this, [this, lookup](QFuture<void>) { return settled(lookup); });
    }
    chain = thenOn(chain, this, [dir](QFuture<void>) -> QFuture<void> {
        if (dir.isEmpty()) return doneFuture();
        return runOnWorker([dir] {
            // exists() follows links and is false for a dangling one, so the link is tested as
            // well.
            if (QFileInfo::exists(dir) || QFileInfo(dir).isSymLink()) removeQuietly(dir);
        });
    });
    const quint64 id = ++clearId_;
    QFuture<void> done = thenOn(chain, this, [this, id](QFuture<void> finishedChain) {
        try {
            finishedChain.waitForFinished();
        } catch (...) {
        }
        dir_.reset();
        raiseRevision();
        // A second clear during this one has put its own future there, and lookups must go on
        // waiting for that.
        if (clearId_ == id) pendingClear_.reset();
    });
    pendingClear_ = done;
    return done;
}

void ImageCacheService::evictEntryIfMatches(const QString& fingerprint, const QString& filePath, int generation) {
    if (!index_) return;
    const auto served = servedFiles_.constFind(filePath);
    // The path must have been handed out in the same generation: a late report about a file from
    // before a clear must not delete its fresh download.
    if (served == servedFiles_.cend() || *served != generation) return;
    const CacheEntry* entry = index_->find(fingerprint);
    if (!entry) return;
    const QString file = entry->file;
    totalBytes_ -= entry->bytes;
    index_->remove(fingerprint);
    if (!dir_ || *dir_ + u'/' + file != filePath) return;
    removeQuietly(filePath);
    servedFiles_.remove(filePath);
    // Otherwise load() would go on returning the deleted path from the memo.
    memo_.remove(fingerprint);
    scheduleIndexWrite(generation_);
    raiseRevision();
}

}  // namespace oxlen

#include "moc_image_cache_service.cpp"
