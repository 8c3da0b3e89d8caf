#pragma once

// The artwork disk cache: posters, logos and stills as files in "image_cache" of the
// application-cache folder, found by a fingerprint of their URL, listed in "index.json",
// fetched at most six at a time, evicted by age and size, and cleared on demand. One object for
// the process (instance()); tests build their own over a temporary folder, the fake server and
// manual time.

#include "core/net/http_client.h"
#include "core/services/storage/artwork_image_check.h"
#include "core/util/async.h"
#include "core/util/change_notifier.h"
#include "core/util/clock.h"
#include "core/util/linked_map.h"
#include "core/util/one_shot_timer.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace oxlen {

struct ImageCacheLimits {
    qint64 maxCacheBytes = 209'715'200;
    qint64 trimmedCacheBytes = 167'772'160;  // what eviction brings the cache down to
    std::chrono::milliseconds maxAge{std::chrono::hours(24 * 30)};
    std::chrono::milliseconds indexWriteDelay{5000};
    int maxMemo = 2048;
    int maxFailures = 2048;
    std::chrono::milliseconds failureMemory{600'000};
    int fetchSlots = 6;
    std::chrono::milliseconds responseTimeout{20000};
    std::chrono::milliseconds bodyTimeout{20000};  // for the whole body, from the headers on
    ImageCheckLimits image;                        // its maxBytes is also the download cap
};

// Where the cache lives. `cacheRoot` is the application-cache folder and throws when there is
// none; `legacyRoot` the application-support folder, whose "image_cache" an older version used
// (empty: none).
struct ImageCacheFolders {
    std::function<QString()> cacheRoot;
    std::function<QString()> legacyRoot;
};

// A lookup waiting for a download slot when the cache was cleared.
class ImageCacheStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ImageCacheService : public QObject {
    Q_OBJECT
public:
    // A cached file's path, or nothing.
    using Lookup = std::optional<QString>;

    ImageCacheService(ImageCacheFolders folders, net::HttpClient& http, const Clock& clock, Timers& timers,
                      ImageCacheLimits limits = {}, QObject* parent = nullptr);
    ~ImageCacheService() override;

    // The process's cache over the platform's folders, created on first use (UI thread).
    static ImageCacheService& instance();

    // The URL trimmed, as the signed FNV-1a hash of older versions (16 or 17 characters of
    // 0-9, a-f and "-"); a null text for a blank URL.
    static QString fingerprintOf(const QString& url);
    // Scheme, host (bracketed when it holds ":"), a port that is not the scheme's default, "/".
    static QString refererFor(const QUrl& url);
    // The file extension of a download: from the URL's path when it names a short one, else
    // from the content type; ".jpg" at last.
    static QString extensionOf(const QUrl& url, const net::HttpHeaders& headers);

    // The cached file of an image URL (fragment and blanks ignored), downloading it when it is
    // not on disk. Nothing for any network, image or index problem; fails only when the cache
    // folder cannot be resolved.
    QFuture<Lookup> load(const QString& url);
    // The bytes of the regular files in the folder other than the index; 0 on any error.
    QFuture<qint64> sizeBytes();
    // Ends every download and lookup, then deletes the folder. Never fails.
    QFuture<void> clear();
    // Drops a served file that would not decode on screen: only for a path handed out in
    // `generation` and still known.
    void evictEntryIfMatches(const QString& fingerprint, const QString& filePath, int generation);
    // Forgets remembered failures, so those URLs are fetched again (when the connection is back).
    void forgetFailures();

    // Raised by every clear; a path handed out in an older generation is stale.
    int generation() const { return generation_; }
    // Raised whenever the set of cached files changes; `revisionNotifier` tells listeners.
    int revision() const { return revision_; }
    ChangeNotifier& revisionNotifier() { return revisionNotifier_; }
    // Called after every recorded lookup failure (the reconnect watcher arms itself here).
    void setOnLoadFailure(std::function<void()> callback) { onLoadFailure_ = std::move(callback); }

private:
    struct CacheEntry {
        QString file;
        qint64 bytes = 0;
        qint64 cachedAtMs = 0;
        qint64 lastUsedMs = 0;
    };
    using Index = LinkedMap<QString, CacheEntry>;
    struct Memo {
        quint64 id = 0;
        QFuture<Lookup> result;
    };
    struct Fetched {
        QByteArray body;
        net::HttpHeaders headers;
    };
    struct FolderScan;
    struct Adopted;

    // Lookup and disk.
    QFuture<Lookup> loadFromDisk(const QString& key, const QString& fingerprint);
    QFuture<Lookup> lookUpEntry(const QString& key, const QString& fingerprint, const QString& dir, int generation);
    void touchMemoized(const QString& fingerprint);
    QString ensureDir();
    QString folderPath() const;

    // Index.
    QFuture<void> loadIndex(int generation);
    QFuture<void> reconcileAndInstall(int generation, const QString& dir, FolderScan scan);
    void installIndex(int generation, Index index, bool changed);
    Index parseIndex(const QByteArray& bytes) const;
    QByteArray encodeIndex() const;
    bool evict(int generation, bool expire, const QString& keep);
    void scheduleIndexWrite(int generation);
    QFuture<void> writeIndex(int generation);
    QFuture<void> writeIndexNow(int generation);
    void raiseRevision();

    // Fetching (image_cache_fetch.cpp).
    QFuture<Lookup> download(const QString& key, const QString& fingerprint, const QString& dir, int generation);
    QFuture<Lookup> fetchAndStore(const QUrl& url, const QString& fingerprint, const QString& dir, int generation,
                                  quint64 fetchId);
    QFuture<std::optional<Fetched>> fetchLimited(const net::HttpRequest& request, quint64 fetchId, CancelToken abort);
    Lookup storeEntry(const QString& fingerprint, const QString& dir, const QString& name, qint64 bytes,
                      int generation);
    QFuture<void> acquireFetchSlot();
    void releaseFetchSlot();
    void recordFailure(const QString& fingerprint);

    // Helpers for chains on this object.
    template <class T>
    QFuture<void> settled(QFuture<T> future);

    ImageCacheFolders folders_;
    net::HttpClient& http_;
    const Clock& clock_;
    Timers& timers_;
    ImageCacheLimits limits_;

    std::optional<QString> dir_;
    bool legacyHandled_ = false;

    std::optional<Index> index_;
    std::optional<QFuture<void>> pendingIndexLoad_;
    quint64 indexLoadId_ = 0;
    qint64 totalBytes_ = 0;
    int generation_ = 0;
    std::optional<QFuture<void>> pendingClear_;
    quint64 clearId_ = 0;

    QHash<QString, Memo> memo_;
    quint64 lastLookupId_ = 0;
    QHash<quint64, QFuture<Lookup>> runningLookups_;
    QHash<QString, int> servedFiles_;

    bool dirty_ = false;
    std::unique_ptr<OneShotTimer> writeTimer_;
    std::optional<QFuture<void>> runningWrite_;
    quint64 writeId_ = 0;

    int revision_ = 0;
    ChangeNotifier revisionNotifier_;
    std::function<void()> onLoadFailure_;

    LinkedMap<QString, qint64> failures_;  // fingerprint -> when its lookup last failed (ms)
    int activeFetches_ = 0;
    std::vector<std::shared_ptr<QPromise<void>>> slotWaiters_;
    quint64 lastFetchId_ = 0;
    std::map<quint64, std::function<QFuture<void>()>> fetchCancellers_;
};

}  // namespace oxlen
