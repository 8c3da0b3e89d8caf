// How the artwork cache gets an image it does not have: a download slot, one bounded GET with
// the cache's own headers, the image check on a worker, and the file written beside its final
// name and moved into place. Also the memory of failed URLs.

#include "core/net/fetch.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/storage/durable_file.h"
#include "core/services/storage/image_cache_service.h"
#include "core/util/log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <utility>

namespace oxlen {

namespace {

// The limits of net::fetch stay out of the way: the cache's own time limits run on the injected
// timers (to the response, then for the whole body).
constexpr std::chrono::milliseconds kUnlimited = std::chrono::milliseconds::max();

// Thrown by the response callback to refuse a fetch at its headers; as a std::exception it can be
// logged in fetchLimited.
struct NotFetched : std::exception {
    const char* what() const noexcept override { return "status is not 200"; }
};

QFuture<ImageCacheService::Lookup> nothingFetched() {
    return readyFuture<ImageCacheService::Lookup>(std::nullopt);
}

// Cuts from the last dot and lower-cases the rest: "/a/Logo.JPEG" gives ".jpg", while a path with
// no dot or a trailing one gives nothing. Five characters with the dot are the limit, and a dot in
// a folder name fails too: "/v1.2/a" leaves ".2/a", which the pattern refuses.
QString sanitizedExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= 0 || dot == path.size() - 1) return {};
    const QString extension = path.mid(dot).toLower();
    static const QRegularExpression pattern(QStringLiteral("^\\.[a-z0-9]+$"));
    if (extension.size() >= 6 || !pattern.match(extension).hasMatch()) return {};
    return extension == u".jpeg" ? QStringLiteral(".jpg") : extension;
}

}  // namespace

QString ImageCacheService::refererFor(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // QUrl gives an IPv6 host without its brackets, so they are put back here; otherwise its
    // colons would run into the port.
    QString referer = scheme + QStringLiteral("://") + (host.contains(u':') ? u'[' + host + u']' : host);
    const int port = url.port();
    // A port is written when it is not the scheme's own: 8080 on http stays, 443 on https goes.
    // For other schemes the default is -1, so a given port is kept.
    const int defaultPort = scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1;
    if (port >= 0 && port != defaultPort) referer += u':' + QString::number(port);
    return referer + u'/';
}

// The URL's path decides before the content type does, and an unknown type such as image/bmp ends
// as ".jpg". The result shapes the file name; the bytes themselves are judged by isUsableImage.
QString ImageCacheService::extensionOf(const QUrl& url, const net::HttpHeaders& headers) {
    const QString fromPath = sanitizedExtension(url.path());
    if (!fromPath.isEmpty()) return fromPath;
    const QByteArray type = net::headerValue(headers, "content-type").toLower();
    if (type.contains("png")) return QStringLiteral(".png");
    if (type.contains("webp")) return QStringLiteral(".webp");
    if (type.contains("gif")) return QStringLiteral(".gif");
    return QStringLiteral(".jpg");
}

QFuture<ImageCacheService::Lookup> ImageCacheService::download(const QString& key, const QString& fingerprint,
                                                               const QString& dir, int generation) {
    const QUrl url(key);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return nothingFetched();
    return thenOn(acquireFetchSlot(), this,
                  [this, url, fingerprint, dir, generation](QFuture<void> slot) -> QFuture<Lookup> {
                      slot.waitForFinished();  // "Cache cleared": no slot was taken
                      const quint64 fetchId = ++lastFetchId_;
                      const QFuture<Lookup> stored =
                          attempt([&] { return fetchAndStore(url, fingerprint, dir, generation, fetchId); });
                      // Runs for a failed fetch too: the canceller and the slot are given up
                      // before result() rethrows, or each failure would cost a slot for good.
                      return thenOn(stored, this, [this, fetchId](QFuture<Lookup> done) -> Lookup {
                          fetchCancellers_.erase(fetchId);
                          releaseFetchSlot();
                          return done.result();
                      });
                  });
}

QFuture<ImageCacheService::Lookup> ImageCacheService::fetchAndStore(const QUrl& url, const QString& fingerprint,
                                                                    const QString& dir, int generation,
                                                                    quint64 fetchId) {
    const CancelToken abort;
    // A clear after the lookup began has raised generation_, and then no request is sent. The same
    // test follows each wait below, since a clear can come during any of them.
    if (generation != generation_) return nothingFetched();
    net::HttpRequest request;
    request.url = url;
    request.headers = {
        {"User-Agent", "OXLEN/1.0 (IPTV client)"},
        {"Accept", "image/*,*/*"},
        {"Referer", refererFor(url).toUtf8()},
    };
    const ImageCheckLimits imageLimits = limits_.image;
    return thenOn(fetchLimited(request, fetchId, abort), this,
                  [this, url, fingerprint, dir, generation,
                   imageLimits](QFuture<std::optional<Fetched>> done) -> QFuture<Lookup> {
                      std::optional<Fetched> fetched;
                      try {
                          fetched = done.result();
                      } catch (...) {
                      }
                      if (!fetched || generation != generation_) return nothingFetched();
                      const QByteArray body = fetched->body;
                      // The stem is the fingerprint alone, so a folder scan can match the file to
                      // its URL's key when the index has lost it.
                      const QString name = fingerprint + extensionOf(url, fetched->headers);
                      return thenOn(
                          runOnWorker([body, imageLimits] { return isUsableImage(body, true, imageLimits); }), this,
                          [this, body, name, fingerprint, dir, generation](QFuture<bool> checked) -> QFuture<Lookup> {
                              if (!checked.result() || generation != generation_) return nothingFetched();
                              const QString finalPath = dir + u'/' + name;
                              QFuture<void> written = runOnWorker([dir, finalPath, body] {
                                  // A crash can leave this file behind; the scan at the next index
                                  // load deletes an unindexed name ending in ".part" instead of
                                  // adopting it.
                                  const QString partPath = finalPath + QStringLiteral(".part");
                                  try {
                                      QDir().mkpath(dir);
                                      writeFileSynced(partPath, body);
                                      moveReplacing(partPath, finalPath);
                                  } catch (...) {
                                      QFile::remove(partPath);
                                      throw;
                                  }
                              });
                              const qint64 size = body.size();
                              return thenOn(written, this,
                                            [this, fingerprint, dir, name, size, generation,
                                             finalPath](QFuture<void> w) -> Lookup {
                                                w.waitForFinished();  // a failed write fails the download
                                                // The clear dropped the index while the file was
                                                // being written, so no entry will name it and it has
                                                // to go.
                                                if (generation != generation_) {
                                                    QFile::remove(finalPath);
                                                    return std::nullopt;
                                                }
                                                return storeEntry(fingerprint, dir, name, size, generation);
                                            });
                          });
                  });
}

ImageCacheService::Lookup ImageCacheService::storeEntry(const QString& fingerprint, const QString& dir,
                                                        const QString& name, qint64 bytes, int generation) {
    const QString finalPath = dir + u'/' + name;
    if (!index_) return std::nullopt;
    // An entry stored again is first taken out of the total: 30000 bytes replaced by 50000 raise
    // it by 20000, not 50000.
    if (const CacheEntry* old = index_->find(fingerprint)) {
        totalBytes_ -= old->bytes;
        servedFiles_.remove(dir + u'/' + old->file);
    }
    const qint64 now = clock_.nowMs();
    index_->set(fingerprint, CacheEntry{name, bytes, now, now});
    totalBytes_ += bytes;
    servedFiles_.insert(finalPath, generation);
    if (totalBytes_ <= limits_.maxCacheBytes) {
        scheduleIndexWrite(generation);
    } else {
        // The new fingerprint is kept out of the victims, so the path returned below is not
        // deleted by its own arrival. Expiry is off, and evict writes the index when it removes
        // something.
        evict(generation, false, fingerprint);
    }
    raiseRevision();
    return finalPath;
}

QFuture<std::optional<ImageCacheService::Fetched>> ImageCacheService::fetchLimited(const net::HttpRequest& request,
                                                                                   quint64 fetchId, CancelToken abort) {
    // Shared by the timers' callbacks, the canceller and the final continuation. The callbacks
    // hold it weakly, since a strong pointer inside a timer would keep alive the state that owns
    // the timer.
    struct State {
        CancelToken abort;
        std::unique_ptr<OneShotTimer> responseTimer;
        std::unique_ptr<OneShotTimer> bodyTimer;
        bool cancelled = false;
    };
    auto state = std::make_shared<State>();
    state->abort = abort;
    state->responseTimer = timers_.oneShot();
    state->bodyTimer = timers_.oneShot();
    // Aborts the request (the fetch then fails as cancelled) and stops both limits; later calls
    // do nothing more.
    auto cancel = [weak = std::weak_ptr<State>(state)]() -> QFuture<void> {
        if (const auto s = weak.lock(); s && !s->cancelled) {
            s->cancelled = true;
            s->responseTimer->disarm();
            s->bodyTimer->disarm();
            s->abort.cancel();
        }
        return doneFuture();
    };
    // clear() calls this to stop the transfer; download() erases it once the fetch has settled.
    fetchCancellers_[fetchId] = cancel;

    net::FetchOptions options;
    options.limits.responseTimeout = kUnlimited;
    options.limits.idleTimeout = kUnlimited;
    options.limits.maxBytes = limits_.image.maxBytes;
    options.cancel = abort;
    options.failOnHttpStatus = false;
    const int bodyTimeout = int(limits_.bodyTimeout.count());
    options.onResponse = [weak = std::weak_ptr<State>(state), cancel, bodyTimeout](int status,
                                                                                   const net::HttpHeaders&) {
        const auto s = weak.lock();
        if (!s) return;
        s->responseTimer->disarm();
        if (status != 200) throw NotFetched();
        // The body's time counts from the headers and is not extended by arriving data: with a
        // limit of 20000 ms, a slow transfer still running then is aborted.
        s->bodyTimer->arm(bodyTimeout, [cancel] { cancel(); });
    };
    state->responseTimer->arm(int(limits_.responseTimeout.count()), [cancel] { cancel(); });

    QFuture<net::FetchResult> fetched = net::fetch(http_, timers_, request, std::move(options), this);
    const QString masked = maskSensitiveUrl(request.url.toString());
    // Holding state here keeps the timers alive until the fetch ends; both are then stopped before
    // the result is read.
    return thenOn(fetched, this, [state, masked](QFuture<net::FetchResult> done) -> std::optional<Fetched> {
        state->responseTimer->disarm();
        state->bodyTimer->disarm();
        try {
            net::FetchResult result = done.result();
            if (result.status != 200 || !result.hasBody || result.body.isEmpty()) return std::nullopt;
            return Fetched{std::move(result.body), std::move(result.headers)};
        } catch (const std::exception& e) {
            qCDebug(logStorage) << "artwork fetch failed:" << masked << e.what();
            return std::nullopt;
        }
    });
}

// Takes a free slot at once or queues. With 4 slots and 4 fetches running, a fifth waits, and when
// one ends its slot goes to the waiter while activeFetches_ stays at 4.
QFuture<void> ImageCacheService::acquireFetchSlot() {
    if (activeFetches_ < limits_.fetchSlots) {
        ++activeFetches_;
        return doneFuture();
    }
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    slotWaiters_.push_back(waiter);
    return waiter->future();
}

void ImageCacheService::releaseFetchSlot() {
    if (!slotWaiters_.empty()) {
        // The slot passes straight to the newest waiter: the artwork asked for last is the
        // artwork on screen now.
        const auto waiter = slotWaiters_.back();
        slotWaiters_.pop_back();
        waiter->finish();
        return;
    }
    if (activeFetches_ > 0) --activeFetches_;
}

void ImageCacheService::recordFailure(const QString& fingerprint) {
    // Removed and set again so that a repeated failure moves to the back: after A, B, A the order
    // is B, A, and a limit of 2 drops B when C comes.
    failures_.remove(fingerprint);
    failures_.set(fingerprint, clock_.nowMs());
    // A negative limit counts as 0; cast directly it would become a huge size and nothing would be
    // dropped.
    while (failures_.size() > std::size_t(std::max(0, limits_.maxFailures))) {
        const QString oldest = failures_.front().first;
        // The memo goes with the failure record: left alone, its empty result would be returned
        // with no time limit.
        memo_.remove(oldest);
        failures_.remove(oldest);
    }
    if (onLoadFailure_) guarded(onLoadFailure_);
}

void ImageCacheService::forgetFailures() {
    // Just the memos of failed URLs go, so the next load tries those again and found images stay
    // memoized.
    for (const auto& [fingerprint, failedAt] : failures_) memo_.remove(fingerprint);
    failures_.clear();
}

}  // namespace oxlen
