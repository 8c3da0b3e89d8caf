/*
 * Answers which programmes a live channel shows, from short per-channel requests for an Xtream
 * source or from a whole XMLTV guide for an M3U one. A request first syncs with the active source;
 * a changed source throws away caches, waiting jobs and loads, and work begun for the old one ends
 * with none. On the Xtream side a request tries the cache, then a running job, then a waiting one,
 * before it queues a new job. A finished job fills the cache, answers its callers and starts the
 * next. The continuations run on this object, which is how they share its state.
 */
#include "core/services/guide/tv_guide_service.h"

#include "core/services/guide/xmltv_keys.h"
#include "core/services/xtream/xtream_service.h"

#include <QFile>
#include <QPromise>
#include <QTimer>

#include <stdexcept>

namespace oxlen {

// One short-EPG request of one channel; its result is delivered exactly once (none when the
// job is dropped without an answer).
struct TvGuideService::Job {
    // The future is taken once and kept, so that several callers asking for the same channel can
    // share one answer.
    Job(QString id, QString key, bool isWide) : streamId(std::move(id)), sourceKey(std::move(key)), wide(isWide) {
        promise.start();
        future = promise.future();
    }
    // A job dropped on any path still answers, so no caller waits forever.
    ~Job() { complete(std::nullopt); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The first call wins. The destructor calls it again for a job that was already answered, and
    // that call must not touch the finished promise.
    void complete(TvAnswer answer) {
        if (completed) return;
        completed = true;
        promise.addResult(std::move(answer));
        promise.finish();
    }

    const QString streamId;
    // The source key at the time of asking; run() and finishRun() compare it to notice that the
    // source changed meanwhile.
    const QString sourceKey;
    bool wide;  // may be raised while waiting, never lowered
    QPromise<TvAnswer> promise;
    QFuture<TvAnswer> future;
    bool completed = false;
};

TvGuideService::TvGuideService(net::HttpClient& http, const Clock& clock, Timers& timers, TvGuideServiceOptions options,
                               QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      limits_(options_.limits),
      clock_(&clock),
      http_(&http),
      timers_(&timers) {
    // Taken before the first notification, so that the first sync() sees a change only if the
    // source really differs.
    if (options_.host.sourceRef) currentRef_ = options_.host.sourceRef();
    if (options_.host.changes)
        connect(options_.host.changes, &ChangeNotifier::changed, this, [this] { guarded([this] { sync(); }); });
}

TvGuideService::~TvGuideService() {
    dispose();
    // Downloads whose continuations will not run any more leave no file behind.
    for (const QString& path : std::as_const(activeDownloads_)) QFile::remove(path);
}

// May be called repeatedly. Jobs still running end later through finishRun(), where stillCurrent()
// is false by then, so their callers get none and nothing is cached.
void TvGuideService::dispose() {
    if (disposed_) return;
    if (options_.host.changes) disconnect(options_.host.changes, nullptr, this, nullptr);
    reset();
    disposed_ = true;
}

// Compares key and kind with the last known source. A new generation of the same profile, say
// "p1:3" to "p1:4", counts as a change.
void TvGuideService::sync() {
    if (disposed_) return;
    std::optional<TvGuideSourceRef> ref = options_.host.sourceRef ? options_.host.sourceRef() : std::nullopt;
    const bool same = (!ref && !currentRef_) ||
                      (ref && currentRef_ && ref->key() == currentRef_->key() && ref->kind == currentRef_->kind);
    if (same) return;
    currentRef_ = std::move(ref);
    reset();
    // programsFor() calls sync() too, so the listeners are told from the event loop and not in the
    // middle of a caller's request.
    QTimer::singleShot(0, this, [this] {
        if (!disposed_) changes_.notifyListeners();
    });
}

void TvGuideService::reset() {
    // Aborts the running short-EPG requests and downloads.
    cancelSignal_.cancel();
    // A cancelled token stays with the jobs that copied it; new jobs need a fresh one or they
    // would start out cancelled.
    cancelSignal_ = CancelToken();
    xtreamCache_.clear();
    cacheIndex_.clear();
    cachedProgramCount_ = 0;
    // Moved out of the member first: a caller that asks again when its job is answered then adds
    // to the new queue, not to the one being walked.
    std::deque<std::shared_ptr<Job>> waiting;
    waiting.swap(queue_);
    for (const auto& job : waiting) job->complete(std::nullopt);
    // Running jobs count themselves down when they end.
    runningJobs_.clear();
    m3uLoad_.reset();
    m3uLoadedAtMs_.reset();
    m3uGuide_.reset();
}

bool TvGuideService::stillCurrent(const QString& refKey) const {
    return !disposed_ && currentRef_ && currentRef_->key() == refKey;
}

QDateTime TvGuideService::localTime(std::int64_t ms) const {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Keeps what overlaps the window; touching an edge is not enough. For 20:00-22:00, a programme
// 19:30-20:00 is out and one 19:30-20:01 is in, at its full length.
TvPrograms TvGuideService::clip(const TvPrograms& programs, const QDateTime& from, const QDateTime& to) {
    TvPrograms out;
    for (const TvProgram& p : programs)
        if (p.end > from && p.start < to) out.push_back(p);
    return out;
}

QFuture<TvAnswer> TvGuideService::programsFor(const MediaItem& item, const QDateTime& from, const QDateTime& to) {
    sync();
    if (disposed_ || !currentRef_) return readyFuture<TvAnswer>(std::nullopt);
    // A copy, since a later sync() may replace currentRef_ while the answer is pending.
    const TvGuideSourceRef ref = *currentRef_;
    const QString key = ref.key();
    switch (ref.kind) {
        case TvGuideSourceKind::none: return readyFuture<TvAnswer>(TvPrograms{});
        case TvGuideSourceKind::xtream:
            // The window is cut out here, after the job, so the cache keeps the full list and can
            // serve other windows.
            return thenOn(xtreamPrograms(ref, item.id(), to), this,
                          [this, key, from, to](QFuture<TvAnswer> done) -> TvAnswer {
                              try {
                                  const TvAnswer programs = done.result();
                                  if (!programs) return std::nullopt;
                                  return clip(*programs, from, to);
                              } catch (...) {
                                  // A failure under the same source reads as "no programmes";
                                  // after a source change it is none, so that the caller may ask
                                  // again.
                                  return stillCurrent(key) ? TvAnswer(TvPrograms{}) : std::nullopt;
                              }
                          });
        case TvGuideSourceKind::m3u: break;
    }
    return thenOn(ensureM3u(ref), this,
                  [this, key, id = item.id(), name = item.name(), from, to](QFuture<XmltvGuidePtr> done) -> TvAnswer {
                      try {
                          const XmltvGuidePtr data = done.result();
                          // The guide may have arrived for a source that is no longer active; its
                          // programmes must not be shown for the new one.
                          if (!stillCurrent(key)) return std::nullopt;
                          if (!data) return TvPrograms{};
                          const std::vector<XmltvProgram>* list = find(*data, id, name);
                          if (!list) return TvPrograms{};
                          TvPrograms programs;
                          programs.reserve(list->size());
                          for (const XmltvProgram& p : *list)
                              programs.push_back({p.title, localTime(p.start), localTime(p.end), p.description});
                          return clip(normalizeTvPrograms(std::move(programs)), from, to);
                      } catch (...) {
                          return stillCurrent(key) ? TvAnswer(TvPrograms{}) : std::nullopt;
                      }
                  });
}

// Tries the channel's lookup keys in order and returns the first list found, or null. The pointer
// leads into `guide`, so the caller has to keep that alive.
const std::vector<XmltvProgram>* TvGuideService::find(const XmltvGuide& guide, const QString& id, const QString& name) {
    // The null character keeps id and name apart: without it "ab" + "c" and "a" + "bc" would share
    // one memo entry.
    const QString memoKey = id + QChar(0) + name;
    auto it = lookupKeys_.constFind(memoKey);
    if (it == lookupKeys_.constEnd()) {
        // Keys depend on the id and the name only; the memo starts over rather than grow.
        if (lookupKeys_.size() >= 50'000) lookupKeys_.clear();
        it = lookupKeys_.insert(memoKey, xmltvLookupKeys(id, name));
    }
    for (const QString& key : *it)
        if (const auto* list = guide.find(key)) return list;
    return nullptr;
}

// ---- Xtream short EPG

QFuture<TvAnswer> TvGuideService::xtreamPrograms(const TvGuideSourceRef& ref, const QString& itemId,
                                                 const QDateTime& to) {
    if (!itemId.startsWith(u"live-")) return readyFuture<TvAnswer>(TvPrograms{});
    // The stream id is what follows the five characters of "live-": "live-123" gives "123".
    const QString streamId = itemId.mid(5);
    if (streamId.isEmpty()) return readyFuture<TvAnswer>(TvPrograms{});
    const std::int64_t now = nowMs();
    // A window that ends further ahead than wideAfter needs the larger listing count.
    const bool wide = to.toMSecsSinceEpoch() > now + limits_.wideAfter.count();

    if (auto found = cacheIndex_.find(streamId); found != cacheIndex_.end()) {
        // Looked up counts as used, whether it serves now or not.
        xtreamCache_.splice(xtreamCache_.end(), xtreamCache_, *found);
        const Entry& entry = **found;
        const std::int64_t age = now - entry.fetchedAtMs;
        // An entry serves in two ways: while fresh, if it was fetched at least as wide as asked;
        // or for coveringFor, if its last programme ends no earlier than the window. An empty list
        // covers nothing, so a failed request holds the channel back for freshFor at most, or not
        // at all for a wide request after a narrow one.
        const bool covers = !entry.programs->empty() && !(entry.programs->back().end < to);
        if (((entry.wide || !wide) && age < limits_.freshFor.count()) || (age < limits_.coveringFor.count() && covers))
            return readyFuture<TvAnswer>(*entry.programs);
    }

    if (auto running = runningJobs_.find(streamId); running != runningJobs_.end()) {
        const std::shared_ptr<Job> job = *running;
        // A running job's count is already chosen, so it cannot be widened any more; it serves a
        // wide request only if it began wide.
        if (job->wide || !wide) return job->future;
        // A narrow answer is on its way: wait for it, then look again (it may cover the window).
        return thenOn(job->future, this, [this, ref, itemId, to](QFuture<TvAnswer>) -> QFuture<TvAnswer> {
            if (stillCurrent(ref.key())) return xtreamPrograms(ref, itemId, to);
            return readyFuture<TvAnswer>(std::nullopt);
        });
    }

    // A channel waits at most once. The loop returns right after changing the queue, because erase
    // and push_back invalidate its iterator.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if ((*it)->streamId != streamId) continue;
        const std::shared_ptr<Job> job = *it;
        queue_.erase(it);
        if (wide) job->wide = true;
        queue_.push_back(job);  // asked again: the newest
        return job->future;
    }

    auto job = std::make_shared<Job>(streamId, ref.key(), wide);
    queue_.push_back(job);
    // The front holds the job asked for longest ago. Its callers get none, not an empty list, and
    // nothing is cached for it.
    while (static_cast<int>(queue_.size()) > limits_.maxWaiting) {
        const std::shared_ptr<Job> oldest = queue_.front();
        queue_.pop_front();
        oldest->complete(std::nullopt);
    }
    const QFuture<TvAnswer> answer = job->future;
    pump();
    return answer;
}

// Fills the free slots. It runs after a job is queued and after one ends; without the second call
// waiting jobs would sit until the next request.
void TvGuideService::pump() {
    // Newest first: the channels on screen now.
    while (!disposed_ && runningCount_ < limits_.maxRunning && !queue_.empty()) {
        const std::shared_ptr<Job> job = queue_.back();
        queue_.pop_back();
        run(job);
    }
}

QFuture<QList<XtreamEpgListing>> TvGuideService::loadShortEpg(const TvGuideSource& source, const QString& streamId,
                                                              int limit, CancelToken cancel) {
    // Without a loader the future fails, which run() turns into an empty list like other failures.
    if (!options_.shortEpg)
        return failedFuture<QList<XtreamEpgListing>>(
            std::make_exception_ptr(std::runtime_error("no short EPG loader")));
    return options_.shortEpg(source, streamId, limit, std::move(cancel));
}

// The loader keeps a reference to the service, which must outlive it.
ShortEpgLoader TvGuideService::xtreamShortEpg(XtreamService& xtream) {
    return [&xtream](const TvGuideSource& source, const QString& streamId, int limit, CancelToken cancel) {
        return xtream.loadShortEpg(source.server, source.username, source.password, streamId, limit, std::move(cancel));
    };
}

void TvGuideService::run(const std::shared_ptr<Job>& job) {
    ++runningCount_;
    runningJobs_.insert(job->streamId, job);
    // Copied before the asynchronous steps: after a reset the member is a new token, and a job
    // reading it late would escape the cancellation.
    const CancelToken signal = cancelSignal_;
    const QFuture<std::optional<TvGuideSource>> source =
        options_.host.loadSource ? options_.host.loadSource() : readyFuture<std::optional<TvGuideSource>>(std::nullopt);
    const QFuture<TvAnswer> answer =
        thenOn(source, this, [this, job, signal](QFuture<std::optional<TvGuideSource>> done) -> QFuture<TvAnswer> {
            const std::optional<TvGuideSource> src = done.result();
            // No access data: an empty answer, remembered like a failure.
            if (!src) return readyFuture<TvAnswer>(TvPrograms{});
            // The source may have changed while its access data loaded. None is answered then, so
            // nothing goes into the cache.
            if (src->key() != job->sourceKey || src->kind != TvGuideSourceKind::xtream || !stillCurrent(job->sourceKey))
                return readyFuture<TvAnswer>(std::nullopt);
            // Read when the request is made, as a waiting job may have been widened since it was
            // queued.
            const int count = job->wide ? limits_.wideCount : limits_.normalCount;
            return thenOn(loadShortEpg(*src, job->streamId, count, signal), this,
                          [](QFuture<QList<XtreamEpgListing>> listings) -> TvAnswer {
                              TvPrograms programs;
                              for (const XtreamEpgListing& l : listings.result())
                                  programs.push_back({l.title, l.start, l.end, l.description});
                              return normalizeTvPrograms(std::move(programs));
                          });
        });
    // Errors from loading the source, from the request and from its conversion all arrive here, so
    // finishRun() still runs and frees the slot.
    thenOn(answer, this, [this, job](QFuture<TvAnswer> done) {
        TvAnswer programs;
        try {
            programs = done.result();
        } catch (...) {
            // A failed or aborted request: an empty list, so the channel is not asked again at once.
            programs = TvPrograms{};
        }
        finishRun(job, std::move(programs));
    });
}

void TvGuideService::finishRun(const std::shared_ptr<Job>& job, TvAnswer programs) {
    --runningCount_;
    const bool current = stillCurrent(job->sourceKey);
    // After a reset a newer job may run for the same stream; an old one that ends late must not
    // remove that job's registration.
    if (auto it = runningJobs_.find(job->streamId); it != runningJobs_.end() && *it == job) runningJobs_.erase(it);
    if (current) {
        // Stored before the job is answered: a wide request waiting on a narrow job looks into the
        // cache again as soon as it hears the answer. An empty list is stored too, none is not.
        if (programs) cachePut({job->streamId, std::make_shared<const TvPrograms>(*programs), nowMs(), job->wide});
        job->complete(std::move(programs));
    } else {
        job->complete(std::nullopt);
    }
    pump();
}

// Replaces the channel's entry and keeps the programme total in step. With a limit of 100
// programmes, entries of 60 and then 70 make 130, so the older goes; a single entry of 150 would
// stay.
void TvGuideService::cachePut(Entry entry) {
    if (auto old = cacheIndex_.find(entry.streamId); old != cacheIndex_.end()) {
        cachedProgramCount_ -= static_cast<qint64>((*old)->programs->size());
        xtreamCache_.erase(*old);
        cacheIndex_.erase(old);
    }
    cachedProgramCount_ += static_cast<qint64>(entry.programs->size());
    const QString id = entry.streamId;
    xtreamCache_.push_back(std::move(entry));
    // List iterators stay valid when other entries are moved or removed, so the index can hold
    // them.
    cacheIndex_.insert(id, std::prev(xtreamCache_.end()));
    // Least recently used out first; the entry just stored stays.
    while (xtreamCache_.size() > 1 && (static_cast<int>(xtreamCache_.size()) > limits_.maxCachedChannels ||
                                       cachedProgramCount_ > limits_.maxCachedPrograms)) {
        // A reference into the list, so the count and the index are updated before the entry is
        // popped.
        const Entry& oldest = xtreamCache_.front();
        cachedProgramCount_ -= static_cast<qint64>(oldest.programs->size());
        cacheIndex_.remove(oldest.streamId);
        xtreamCache_.pop_front();
    }
}

}  // namespace oxlen

#include "moc_tv_guide_service.cpp"
