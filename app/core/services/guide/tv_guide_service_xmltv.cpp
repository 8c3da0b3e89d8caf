// The XMLTV path of the guide: M3U playlists fetched over HTTP. The guide's address comes from
// the playlist's first line or the panel's xmltv.php; the file streams to disk, is parsed on a
// worker for the playlist's own live channels, and is cached per source in a JSON file.

#include "core/net/fetch.h"
#include "core/services/catalog/url_secrets.h"
#include "core/services/guide/tv_guide_cache_file.h"
#include "core/services/guide/tv_guide_service.h"
#include "core/services/guide/xmltv_guide_url.h"
#include "core/services/guide/xmltv_keys.h"
#include "core/util/fresh_file.h"
#include "core/util/log.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <limits>

namespace oxlen {

namespace {

// Thrown by a chunk consumer to end a streamed GET early.
struct StopReading : std::exception {
    const char* what() const noexcept override { return "stop reading"; }
};

// A missing file is skipped, so clean-up code may call this more than once for the same path.
void removeIfExists(const QString& path) {
    if (QFile::exists(path)) QFile::remove(path);
}

// Each address logged in this file goes through here, so the masking is applied to the fully
// encoded form in one place.
QString forLog(const QUrl& url) {
    return maskUrlForLog(url.toString(QUrl::FullyEncoded));
}

}  // namespace

// Fills the two key sets that decide what the parse keeps: a channel that matches neither set is
// dropped there, so an empty item list leads to an empty guide. Null items and items that are not
// live are skipped.
void TvGuideService::addWantedKeys(const MediaList& items, XmltvJob& job) {
    for (const MediaItemPtr& item : items) {
        if (!item || item->kind() != MediaKind::live) continue;
        const QStringList keys = xmltvLookupKeys(item->id(), item->name());
        // The first lookup key is the id key and the rest are name keys. The list must hold at
        // least one key, as first() needs an element.
        job.idKeys.insert(keys.first());
        for (qsizetype i = 1; i < keys.size(); ++i) job.nameKeys.insert(keys[i]);
    }
}

// The consumer's verdict travels beside the fetch: the sink stores it and throws StopReading, and
// the continuation turns the resulting sink error back into true or false. When the consumer
// answers `enough` after a few kilobytes, the future yields true although the body was never read
// to its end. Failures are logged and answered with false rather than rethrown.
QFuture<bool> TvGuideService::get(const QUrl& url, CancelToken cancel, std::function<Read(QByteArrayView)> consume,
                                  bool checkLength) {
    net::FetchOptions options;
    options.limits.responseTimeout = limits_.responseTimeout;
    options.limits.idleTimeout = limits_.idleTimeout;
    // Without the length check only the consumer ends the read, so a playlist of any size can
    // still be opened for its first line.
    options.limits.maxBytes = checkLength ? limits_.maxDownloadBytes : std::numeric_limits<qint64>::max();
    options.cancel = std::move(cancel);
    options.failOnHttpStatus = false;  // a non-2xx reply is a result without body: false
    auto verdict = std::make_shared<std::optional<bool>>();
    // The verdict has to be stored before the throw, since StopReading itself carries no value.
    options.sink = [consume = std::move(consume), verdict](QByteArrayView chunk) {
        const Read read = consume(chunk);
        if (read == Read::more) return;
        *verdict = read == Read::enough;
        throw StopReading();
    };
    net::HttpRequest request;
    request.url = url;
    return thenOn(
        net::fetch(*http_, *timers_, request, std::move(options), this), this,
        [verdict, url](QFuture<net::FetchResult> done) -> bool {
            try {
                const net::FetchResult result = done.result();
                const bool ok = result.hasBody && result.status >= 200 && result.status <= 299;
                if (!ok) qCWarning(logGuide).noquote() << "guide request answered HTTP" << result.status << forLog(url);
                return ok;
            } catch (const net::FetchError& error) {
                // A sink error without a verdict means the consumer itself threw, for example on a
                // failed write. That case falls through to the warning below and answers false.
                if (error.kind() == net::FetchError::Kind::sink && verdict->has_value()) {
                    // The download's byte cap is the one place that answers Read::fail, hence the
                    // wording of this message.
                    if (!**verdict) qCWarning(logGuide).noquote() << "guide is too large:" << forLog(url);
                    return **verdict;
                }
                // A reset or a change of source is no failure.
                if (error.kind() != net::FetchError::Kind::cancelled)
                    qCWarning(logGuide).noquote()
                        << "guide request failed:" << describeExceptionForLog(std::current_exception()) << forLog(url);
                return false;
            } catch (...) {
                qCWarning(logGuide).noquote()
                    << "guide request failed:" << describeExceptionForLog(std::current_exception()) << forLog(url);
                return false;
            }
        });
}

// Callers share one future per load, running or finished. With the default limits a guide with
// programmes is reused for 12 hours, while an empty or missing one is tried again on the first
// call more than 30 minutes after it finished.
QFuture<XmltvGuidePtr> TvGuideService::ensureM3u(const TvGuideSourceRef& ref) {
    if (m3uLoad_ && m3uLoadedAtMs_) {
        const auto life = m3uGuide_ && !m3uGuide_->isEmpty() ? limits_.guideLife : limits_.emptyLife;
        if (nowMs() - *m3uLoadedAtMs_ > life.count()) m3uLoad_.reset();
    }
    // The old time stamp is cleared along with starting a load. Left in place, it would make the
    // check above drop a load that is still running and start a second one.
    if (!m3uLoad_) {
        // The life of a load counts from its own finish.
        m3uLoadedAtMs_.reset();
        m3uLoad_ = loadM3u(ref);
    }
    return *m3uLoad_;
}

// Turns any failure into a null guide, so the shared future does not throw, and records the
// outcome in the members that ensureM3u checks.
QFuture<XmltvGuidePtr> TvGuideService::loadM3u(const TvGuideSourceRef& ref) {
    const QString key = ref.key();
    return thenOn(loadM3uData(ref), this, [this, key](QFuture<XmltvGuidePtr> done) -> XmltvGuidePtr {
        XmltvGuidePtr result;
        try {
            result = done.result();
        } catch (...) {
            result = nullptr;
        }
        // After a change of source the members belong to the new source, so a late result must not
        // touch them.
        if (!stillCurrent(key)) return nullptr;
        // Set for a null result too, which is what makes a failed load wait out emptyLife before
        // the next attempt.
        m3uLoadedAtMs_ = nowMs();
        m3uGuide_ = result;
        if (result && !result->isEmpty()) {
            // The zero timer lets this continuation return its guide before listeners run and ask
            // again. The source can change in between, so it is checked once more.
            QTimer::singleShot(0, this, [this, key] {
                if (stillCurrent(key)) changes_.notifyListeners();
            });
        }
        return result;
    });
}

// Tries a recent cache file first, then a download, then the cache again whatever its age. Only a
// downloaded guide that has programmes is written back.
QFuture<XmltvGuidePtr> TvGuideService::loadM3uData(const TvGuideSourceRef& ref) {
    const QString supportDirectory = options_.host.supportDirectory ? options_.host.supportDirectory() : QString();
    if (supportDirectory.isEmpty()) return readyFuture<XmltvGuidePtr>(nullptr);
    const QString directory = TvGuideCacheFile::directoryIn(supportDirectory);
    const QString cacheName = TvGuideCacheFile::cacheName(ref.profileId);
    const QString cachePath = QDir(directory).filePath(cacheName);
    // This one instant serves as the reference for the cache's age, the parse window and the saved
    // time, however long the download takes.
    const std::int64_t startMs = nowMs();
    // Token and key are copied now because the continuations run later, when the members may
    // already serve another source.
    const CancelToken cancel = cancelSignal_;
    const QString key = ref.key();

    const QFuture<std::optional<TvGuideCacheContents>> cacheRead =
        QFile::exists(cachePath) ? runOnWorker([cachePath] { return TvGuideCacheFile::read(cachePath); })
                                 : readyFuture<std::optional<TvGuideCacheContents>>(std::nullopt);
    return thenOn(
        cacheRead, this, [=, this](QFuture<std::optional<TvGuideCacheContents>> done) -> QFuture<XmltvGuidePtr> {
            std::optional<TvGuideCacheContents> cached;
            try {
                cached = done.result();
            } catch (...) {
            }
            // The cache must be both young and long enough. With the defaults, one saved 11 hours
            // ago whose last programme ends in 7 hours is used; if that programme ends in 5 hours,
            // a download starts instead.
            if (cached && startMs - cached->savedAtMs < limits_.cacheMaxAge.count() &&
                cached->lastEnd >= startMs + limits_.cacheMinAhead.count())
                return readyFuture<XmltvGuidePtr>(cached->programmes);
            const QFuture<XmltvGuidePtr> downloaded =
                stillCurrent(key) ? download(ref, directory, startMs, cancel) : readyFuture<XmltvGuidePtr>(nullptr);
            return thenOn(downloaded, this, [=, this](QFuture<XmltvGuidePtr> got) -> QFuture<XmltvGuidePtr> {
                XmltvGuidePtr guide;
                try {
                    guide = got.result();
                } catch (...) {
                    // An unreadable download counts as none: the cache, of any age, serves.
                }
                // An empty guide stops here and is not written, so it cannot replace a cache file
                // that still has programmes.
                if (!guide || guide->isEmpty())
                    return readyFuture<XmltvGuidePtr>(cached ? cached->programmes : nullptr);
                if (!stillCurrent(key) || cancel.isCancelled()) return readyFuture<XmltvGuidePtr>(nullptr);
                // The guide is returned whatever became of the write, because the continuation
                // ignores the outcome of that future.
                return thenOn(writeCache(directory, cachePath, guide, startMs, key), this,
                              [guide](QFuture<void>) { return guide; });
            });
        });
}

// Chains four steps: load the source, find the guide's address, stream the file to disk, parse it.
// The source may change during each wait, so it is checked again after each of the first three. A
// null guide means there was nothing to fetch, the fetch failed or the source changed; a failed
// future means that storing or parsing went wrong.
QFuture<XmltvGuidePtr> TvGuideService::download(const TvGuideSourceRef& ref, const QString& directory,
                                                std::int64_t startMs, CancelToken cancel) {
    const QString key = ref.key();
    const QString downloadPath = QDir(directory).filePath(TvGuideCacheFile::downloadName(ref.profileId));
    const QFuture<std::optional<TvGuideSource>> source =
        options_.host.loadSource ? options_.host.loadSource() : readyFuture<std::optional<TvGuideSource>>(std::nullopt);
    return thenOn(source, this, [=, this](QFuture<std::optional<TvGuideSource>> done) -> QFuture<XmltvGuidePtr> {
        const std::optional<TvGuideSource> src = done.result();
        // The source is loaded anew here, so it must still be the M3U source this load was started
        // for.
        if (!src || src->kind != TvGuideSourceKind::m3u || src->key() != key || !stillCurrent(key))
            return readyFuture<XmltvGuidePtr>(nullptr);
        const QString playlistText = src->m3uUrl;
        if (!isHttpUrl(playlistText)) return readyFuture<XmltvGuidePtr>(nullptr);
        return thenOn(
            guideUrlFromHeader(QUrl(playlistText), cancel), this,
            [=, this](QFuture<std::optional<QUrl>> header) -> QFuture<XmltvGuidePtr> {
                // An address named in the playlist's header wins; the one derived from the
                // playlist's own address is used only without it.
                std::optional<QUrl> guideUrl = header.result();
                if (!guideUrl) guideUrl = xmltvFallbackUrl(playlistText);
                if (!guideUrl || !stillCurrent(key)) return readyFuture<XmltvGuidePtr>(nullptr);
                QDir().mkpath(directory);

                auto file = std::make_shared<QFile>();
                activeDownloads_.insert(downloadPath);
                // May run twice: when the parse fails, its continuation calls this before
                // rethrowing, and the outer handler calls it again.
                const auto forget = [this, downloadPath] {
                    removeIfExists(downloadPath);
                    activeDownloads_.remove(downloadPath);
                };
                if (!openFreshFile(*file, downloadPath)) {
                    qCWarning(logGuide) << "guide download cannot be stored";
                    forget();
                    return failedFuture<XmltvGuidePtr>(
                        std::make_exception_ptr(std::runtime_error("the guide cannot be stored")));
                }
                auto total = std::make_shared<qint64>(0);
                const qint64 cap = limits_.maxDownloadBytes;
                auto consume = [file, total, cap](QByteArrayView chunk) {
                    *total += chunk.size();
                    // Tested before the write, so the file holds at most `cap` bytes. A body of
                    // exactly that size passes.
                    if (*total > cap) return Read::fail;
                    // A short write, as on a full disk, throws; get() then finds no verdict, logs
                    // the error and answers false.
                    if (file->write(chunk.data(), chunk.size()) != chunk.size())
                        throw std::runtime_error("the guide cannot be stored");
                    return Read::more;
                };
                const QFuture<XmltvGuidePtr> parsed = thenOn(
                    get(*guideUrl, cancel, consume, true), this,
                    [=, this](QFuture<bool> fetched) -> QFuture<XmltvGuidePtr> {
                        // Closing flushes the buffered bytes, which the parser needs because it
                        // opens the file by its path.
                        file->close();
                        if (!fetched.result() || !stillCurrent(key)) {
                            forget();
                            return readyFuture<XmltvGuidePtr>(nullptr);
                        }
                        XmltvJob job;
                        job.path = downloadPath;
                        addWantedKeys(options_.host.liveItems ? options_.host.liveItems() : MediaList{}, job);
                        // With the default limits, a load started at 12:00 keeps programmes from
                        // 10:00 today until 12:00 tomorrow.
                        job.windowStart = startMs - limits_.windowBefore.count();
                        job.windowEnd = startMs + limits_.windowAfter.count();
                        // A reset while the parse runs stops its reading.
                        auto stop = std::make_shared<std::atomic<bool>>(false);
                        // The flag is shared by the worker and the cancel callback, on different
                        // threads, so it is atomic and kept alive by both.
                        job.stop = stop;
                        const CancelToken::CallbackId stopId = cancel.onCancel([stop] { stop->store(true); });
                        const QFuture<XmltvGuidePtr> result = options_.parse ? options_.parse(job) : runOnWorker([job] {
                            return XmltvGuidePtr(std::make_shared<const XmltvGuide>(parseXmltvFile(job)));
                        });
                        return thenOn(result, this,
                                      [forget, cancel, stopId](QFuture<XmltvGuidePtr> guide) -> XmltvGuidePtr {
                                          // Removed before result() can throw; otherwise the
                                          // callback and its flag would stay registered with the
                                          // token after the parse.
                                          cancel.remove(stopId);
                                          forget();
                                          return guide.result();
                                      });
                    });
                // Whatever fails on the way leaves no download file.
                return thenOn(parsed, this,
                              [forget, url = *guideUrl](QFuture<XmltvGuidePtr> finished) -> XmltvGuidePtr {
                                  try {
                                      return finished.result();
                                  } catch (...) {
                                      qCWarning(logGuide).noquote()
                                          << "guide load failed:" << describeExceptionForLog(std::current_exception())
                                          << forLog(url);
                                      forget();
                                      // Rethrown so that loadM3uData sees a failure and serves the
                                      // cached guide.
                                      throw;
                                  }
                              });
            });
    });
}

// Reads only as much of the playlist as the header line needs, bounded by maxHeaderBytes, and ends
// the GET once the line collector wants no more. An empty result sends the caller to the fallback
// address.
QFuture<std::optional<QUrl>> TvGuideService::guideUrlFromHeader(const QUrl& playlist, CancelToken cancel) {
    auto firstLine = std::make_shared<XmltvHeaderLine>(limits_.maxHeaderBytes);
    auto consume = [firstLine](QByteArrayView chunk) { return firstLine->add(chunk) ? Read::more : Read::enough; };
    // What was gathered counts, however the GET ended.
    return thenOn(get(playlist, std::move(cancel), consume, false), this,
                  [firstLine](QFuture<bool>) { return xmltvUrlFromHeader(firstLine->bytes()); });
}

// Writes to a temporary file on a worker and renames it over the cache file afterwards, so an
// interrupted write leaves the previous cache intact. Errors end here: the returned future
// finishes normally either way.
QFuture<void> TvGuideService::writeCache(const QString& directory, const QString& file, XmltvGuidePtr guide,
                                         std::int64_t savedAtMs, const QString& refKey) {
    const QString temporary = file + QStringLiteral(".tmp");
    const QFuture<void> written = runOnWorker([directory, temporary, guide, savedAtMs] {
        if (!QDir().mkpath(directory)) throw std::runtime_error("the guide cache cannot be written");
        TvGuideCacheFile::write(temporary, *guide, savedAtMs);
    });
    return thenOn(written, this, [this, temporary, file, refKey](QFuture<void> done) {
        try {
            // The future has already finished, so this does not block; it is called to rethrow an
            // exception from the worker.
            done.waitForFinished();
            if (!stillCurrent(refKey)) {
                QFile::remove(temporary);
                return;
            }
            // std::filesystem::rename replaces an existing target, whereas QFile::rename would
            // refuse while the old cache file is there.
            std::filesystem::rename(temporary.toStdU16String(), file.toStdU16String());
        } catch (...) {
            // A lost cache costs only the next start's download.
            removeIfExists(temporary);
        }
    });
}

}  // namespace oxlen
