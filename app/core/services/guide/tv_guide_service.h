#pragma once

// The guide of the active source. Xtream accounts: the short EPG per channel through a small
// job queue and a bounded cache. M3U playlists fetched over HTTP: an XMLTV guide downloaded to
// disk, parsed on a worker and cached in a file per source. Everything else: nothing. The
// service follows the controller: a change of source resets it.

#include "core/net/http_client.h"
#include "core/services/guide/tv_guide.h"
#include "core/services/guide/tv_guide_host.h"
#include "core/services/guide/xmltv_parser.h"
#include "core/services/xtream/xtream_epg_listing.h"
#include "core/util/async.h"
#include "core/util/change_notifier.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace oxlen {

class XtreamService;

using XmltvGuidePtr = std::shared_ptr<const XmltvGuide>;

struct TvGuideLimits {
    int maxRunning = 4;
    int maxWaiting = 16;
    int normalCount = 10;  // programmes asked for a normal request
    int wideCount = 48;    // and for a window reaching past wideAfter from now
    std::chrono::milliseconds wideAfter = std::chrono::hours(2);
    int maxCachedChannels = 600;
    int maxCachedPrograms = 6000;
    std::chrono::milliseconds freshFor = std::chrono::minutes(10);
    std::chrono::milliseconds coveringFor = std::chrono::hours(2);
    // The XMLTV path.
    qint64 maxDownloadBytes = 536'870'912;
    std::chrono::milliseconds responseTimeout{25000};
    std::chrono::milliseconds idleTimeout{25000};
    qint64 maxHeaderBytes = 65'536;
    std::chrono::milliseconds guideLife = std::chrono::hours(12);
    std::chrono::milliseconds emptyLife = std::chrono::minutes(30);
    std::chrono::milliseconds cacheMaxAge = std::chrono::hours(12);
    std::chrono::milliseconds cacheMinAhead = std::chrono::hours(6);
    std::chrono::milliseconds windowBefore = std::chrono::hours(2);
    std::chrono::milliseconds windowAfter = std::chrono::hours(24);
};

// One short-EPG request: the listings of a stream, at most `limit`, aborted when `cancel` fires.
using ShortEpgLoader = std::function<QFuture<QList<XtreamEpgListing>>(
    const TvGuideSource& source, const QString& streamId, int limit, CancelToken cancel)>;
// Parses a guide file; the default runs parseXmltvFile on a worker.
using XmltvParseFunction = std::function<QFuture<XmltvGuidePtr>(const XmltvJob& job)>;

struct TvGuideServiceOptions {
    TvGuideHost host;
    // The short EPG of Xtream sources (TvGuideService::xtreamShortEpg for an XtreamService).
    // Without one, every Xtream request answers an empty list, as a failed request does.
    ShortEpgLoader shortEpg;
    XmltvParseFunction parse;
    TvGuideLimits limits;
};

class TvGuideService : public QObject, public TvGuide {
    Q_OBJECT
public:
    // None of the three is owned; all outlive the service. `http` and `timers` serve the XMLTV
    // downloads.
    TvGuideService(net::HttpClient& http, const Clock& clock, Timers& timers, TvGuideServiceOptions options,
                   QObject* parent = nullptr);
    ~TvGuideService() override;

    QFuture<TvAnswer> programsFor(const MediaItem& item, const QDateTime& from, const QDateTime& to) override;

    // Fires after a change of source and after XMLTV data arrived; not for short-EPG answers,
    // which reach their callers through the pending result.
    ChangeNotifier& changes() { return changes_; }

    // Stops following the controller and aborts everything; every later request answers none.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // The short-EPG loader of an Xtream service, which must outlive the guide service.
    static ShortEpgLoader xtreamShortEpg(XtreamService& xtream);

    // The programmes of `programs` whose end is after `from` and whose start is before `to`.
    static TvPrograms clip(const TvPrograms& programs, const QDateTime& from, const QDateTime& to);
    // The guide keys a parse wants for these items: of each live item, its id key as an id key
    // and its name keys as name keys.
    static void addWantedKeys(const MediaList& items, XmltvJob& job);

private:
    struct Job;
    struct Entry {
        QString streamId;
        std::shared_ptr<const TvPrograms> programs;
        std::int64_t fetchedAtMs = 0;
        bool wide = false;
    };

    void sync();
    void reset();
    bool stillCurrent(const QString& refKey) const;
    std::int64_t nowMs() const { return clock_->nowMs(); }
    QDateTime localTime(std::int64_t ms) const;

    // Xtream.
    QFuture<TvAnswer> xtreamPrograms(const TvGuideSourceRef& ref, const QString& itemId, const QDateTime& to);
    void pump();
    void run(const std::shared_ptr<Job>& job);
    void finishRun(const std::shared_ptr<Job>& job, TvAnswer programs);
    void cachePut(Entry entry);
    QFuture<QList<XtreamEpgListing>> loadShortEpg(const TvGuideSource& source, const QString& streamId, int limit,
                                                  CancelToken cancel);

    // XMLTV (tv_guide_service_xmltv.cpp).
    enum class Read { more, enough, fail };
    QFuture<XmltvGuidePtr> ensureM3u(const TvGuideSourceRef& ref);
    QFuture<XmltvGuidePtr> loadM3u(const TvGuideSourceRef& ref);
    QFuture<XmltvGuidePtr> loadM3uData(const TvGuideSourceRef& ref);
    QFuture<XmltvGuidePtr> download(const TvGuideSourceRef& ref, const QString& directory, std::int64_t startMs,
                                    CancelToken cancel);
    QFuture<std::optional<QUrl>> guideUrlFromHeader(const QUrl& playlist, CancelToken cancel);
    QFuture<void> writeCache(const QString& directory, const QString& file, XmltvGuidePtr guide, std::int64_t savedAtMs,
                             const QString& refKey);
    // The streamed GET of the XMLTV path: true when the body was read to its end or the
    // consumer had enough; false on a failure, a non-2xx status, a time-out or the cancel.
    QFuture<bool> get(const QUrl& url, CancelToken cancel, std::function<Read(QByteArrayView)> consume,
                      bool checkLength);
    const std::vector<XmltvProgram>* find(const XmltvGuide& guide, const QString& id, const QString& name);

    TvGuideServiceOptions options_;
    const TvGuideLimits limits_;
    const Clock* clock_;
    net::HttpClient* http_;
    Timers* timers_;
    ChangeNotifier changes_;
    bool disposed_ = false;
    std::optional<TvGuideSourceRef> currentRef_;
    CancelToken cancelSignal_;

    std::list<Entry> xtreamCache_;  // least recently used first
    QHash<QString, std::list<Entry>::iterator> cacheIndex_;
    qint64 cachedProgramCount_ = 0;
    std::deque<std::shared_ptr<Job>> queue_;  // oldest first
    QHash<QString, std::shared_ptr<Job>> runningJobs_;
    int runningCount_ = 0;

    std::optional<QFuture<XmltvGuidePtr>> m3uLoad_;
    std::optional<std::int64_t> m3uLoadedAtMs_;
    XmltvGuidePtr m3uGuide_;
    QHash<QString, QStringList> lookupKeys_;  // "<id>\0<name>" -> guide lookup keys
    QSet<QString> activeDownloads_;           // download files being written or parsed
};

}  // namespace oxlen
