#pragma once

// The series episodes and the movie and series details of the active source, in memory only.
// Xtream and portal catalogs load without episodes: a series' episodes are fetched when it is
// opened, kept per series, merged into the catalog index, and the whole catalog is saved again
// 2 s after the last such change so that the next start shows them at once. M3U catalogs hold
// their episodes and are only looked up. Details come from the Xtream server (one shared fetch
// per item; a failure holds back new fetches of that item for 300 s) or are built from the
// portal's catalog item.
//
// Everything held belongs to one owner (profile id and profile generation) and is emptied when
// another owner claims it; an epoch raised by every refresh keeps fetches and saves that began
// before it from committing after it. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/services/library/catalog_index.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/services/xtream/xtream_details.h"
#include "core/services/xtream/xtream_service.h"
#include "core/util/clock.h"
#include "core/util/linked_map.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

class StalkerService;

class DetailCache {
public:
    using Notify = std::function<void()>;
    // The portal service, made by its owner when first asked for.
    using StalkerGetter = std::function<StalkerService&()>;
    using Details = std::optional<XtreamDetails>;

    static constexpr int kPersistDelayMs = 2000;
    static constexpr std::int64_t kFailureRetryMs = 300'000;

    // All references must outlive the cache. `clock` dates detail failures; `timers` gives the
    // delay of the catalog save.
    DetailCache(const AppSession& session, LocalStore& store, XtreamService& xtream, CatalogIndex& index,
                CatalogStore& catalogStore, Notify notify, StalkerGetter stalker, const Clock& clock, Timers& timers);
    ~DetailCache();
    DetailCache(const DetailCache&) = delete;
    DetailCache& operator=(const DetailCache&) = delete;

    // The series' episode items; empty when there is nothing to show (no source, another kind of
    // source, or a result that arrived after a switch, a new generation or a refresh). Fails with
    // the credential error, or with the fetch's error when no cached list can stand in.
    QFuture<MediaList> loadSeriesEpisodes(const MediaItemPtr& series);
    // The cached list of a series when the cache belongs to `profileId` and the current
    // generation, stale or not; none otherwise.
    std::optional<MediaList> cachedEpisodesOf(const QString& profileId, const QString& seriesId) const;
    // As cachedEpisodesOf, but an empty list for a series that is not cached.
    std::optional<MediaList> cachedEpisodesIfCurrent(const QString& profileId, const QString& seriesId) const;
    // `watched` plus the series of each watched episode fetched for `profileId`.
    QSet<QString> withDynamicEpisodeParents(const QSet<QString>& watched, const QString& profileId) const;

    // The details of a movie or series. None (no pending result at all) when the source or the
    // item does not qualify; otherwise a result that never fails and gives nothing when there are
    // no details to show.
    std::optional<QFuture<Details>> loadXtreamDetails(const MediaItemPtr& item);

    // A catalog loaded from the file: its episodes, grouped by series, become the cache, every
    // series stale (fetched again when next opened, shown from here only when that fails).
    void rebuildFromCatalog(const MediaList& items, const QString& profileId, int profileGeneration);
    // A freshly loaded list with the cached episodes of its series appended, when the cache
    // belongs to that owner; otherwise the list unchanged.
    MediaList mergeWithEpisodes(MediaList items, const QString& profileId, int profileGeneration) const;
    // After a refreshed catalog was applied: everything cached becomes stale, fetches and saves
    // begun before now commit nothing, series that left the catalog are forgotten.
    void invalidateAfterRefresh(const MediaList& items);

    // Queues the pending catalog save now, if any. Completes when the queued job has run; its
    // failure is ignored.
    QFuture<void> flushEpisodePersist();
    void cancelEpisodePersist();
    // A source switch or the reset of all data: episodes and their owner are forgotten; the
    // details stay until another owner claims them.
    void reset();

    // Raised whenever the episode lists change.
    int episodeRevision() const { return episodeRevision_; }

private:
    struct Owner {
        QString profileId;
        int generation = 0;
        bool operator==(const Owner&) const = default;
    };
    struct CachedSeries {
        SharedMediaList episodes;
        bool stale = false;
    };
    struct StalkerDetails {
        MediaItemPtr builtFrom;
        Details details;
    };
    struct PendingPersist {
        QString profileId;
        int generation = 0;
        int epoch = 0;
    };
    struct EpisodeLoad;

    bool isCurrent(const QString& profileId, int generation, int epoch) const;
    bool episodesOwnedBy(const QString& profileId, int generation) const;
    void claimEpisodes(const Owner& owner);
    void claimDetails(const Owner& owner);
    QFuture<MediaList> fetchEpisodes(const std::shared_ptr<EpisodeLoad>& load);
    MediaList commitEpisodes(const EpisodeLoad& load, const MediaList& fetched);
    QFuture<MediaList> fallBackToCached(const EpisodeLoad& load, std::exception_ptr error) const;

    std::optional<QFuture<Details>> stalkerDetails(const MediaItemPtr& item);
    std::optional<QFuture<Details>> xtreamDetails(const MediaItemPtr& item);
    QFuture<Details> fetchXtreamDetails(const MediaItemPtr& item, const QString& serverId, const Owner& owner);
    void recordDetailFailure(const QString& itemId, const Owner& owner);

    void scheduleEpisodePersist(const PendingPersist& pending);
    QFuture<void> persistNow();
    QFuture<void> runPersist(const PendingPersist& pending);
    bool persistWanted(const PendingPersist& pending) const;

    // The cached series found per chunk of a list.
    using FoundSeries = std::vector<std::vector<const CachedSeries*>>;
    // Appends the cached series that are series items of items[begin, end) to `found`.
    void findCachedSeries(const MediaList& items, qsizetype begin, qsizetype end,
                          std::vector<const CachedSeries*>& found) const;
    static QSet<const CachedSeries*> presentSeries(const FoundSeries& found);
    // The cached series that are series items of `items`.
    QSet<const CachedSeries*> cachedSeriesIn(const MediaList& items) const;

    static bool sameEpisodes(const MediaList& a, const MediaList& b);
    static Details detailsFromPortalItem(const MediaItem& item);

    const AppSession& session_;
    LocalStore& store_;
    XtreamService& xtream_;
    CatalogIndex& index_;
    CatalogStore& catalogStore_;
    Notify notify_;
    StalkerGetter stalker_;
    const Clock& clock_;

    // Details, all of one owner.
    std::optional<Owner> detailsOwner_;
    QHash<QString, QFuture<Details>> xtreamDetails_;
    QHash<QString, std::int64_t> failedAtMs_;
    QHash<QString, StalkerDetails> stalkerDetails_;

    // Episodes: the lists of one owner in the order they were first cached.
    std::optional<Owner> episodesOwner_;
    LinkedMap<QString, CachedSeries> episodes_;
    // Episode id -> series id, for every episode fetched from a server, of one profile.
    std::optional<QString> parentsOwner_;
    QHash<QString, QString> seriesOfEpisode_;
    int episodeRevision_ = 0;
    int epoch_ = 0;

    std::unique_ptr<OneShotTimer> persistTimer_;
    std::optional<PendingPersist> pendingPersist_;

    // The thread affinity of every continuation; destroyed first, which drops late results.
    std::unique_ptr<QObject> context_;
};

}  // namespace oxlen
