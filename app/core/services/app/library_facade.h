#pragma once

// What the screens and the player ask of the active source's library: items, groups and their
// layout, series details, the portal's lazy pages, the guide source, the watch state and the user
// lists. Most calls forward to the owners; the rules kept here are the ones that join them: the
// portal's lazy kinds, the guard on the player's watch-state writes, an episode counting as its
// series for the watchlist and the lists, and the continue-watching row. Queries never fail:
// without an active source they answer empty, none or false. UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/models/ownership_token.h"
#include "core/models/saved_list.h"
#include "core/services/app/usage_counter.h"
#include "core/services/guide/tv_guide.h"
#include "core/services/guide/tv_guide_host.h"
#include "core/services/library/catalog_index.h"
#include "core/services/library/extra_lists.h"
#include "core/services/library/favorites_controller.h"
#include "core/services/stalker/stb_vod_browser.h"
#include "core/services/xtream/xtream_details.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class CategoryLayout;
class LocalStore;
class StbSearchSource;
class TvGuideService;
class VisibleCatalog;

// What the series-detail cache answers for the active source.
struct SeriesDetailReads {
    // Rises with every change of the cached episodes.
    std::function<qint64()> episodeRevision;
    // The cached episodes of a series while they are current for the source; none otherwise.
    std::function<std::optional<MediaList>(const QString& profileId, const QString& seriesId)> cachedEpisodesIfCurrent;
    // The cached episodes of a series, current or not; none when none are cached.
    std::function<std::optional<MediaList>(const QString& profileId, const QString& seriesId)> cachedEpisodesOf;
    // The watched ids with the series that own watched episodes loaded on demand.
    std::function<QSet<QString>(const QString& profileId, const QSet<QString>& watched)> withDynamicEpisodeParents;
    std::function<QFuture<MediaList>(const MediaItemPtr& series)> loadSeriesEpisodes;
    std::function<QFuture<std::optional<XtreamDetails>>(const MediaItemPtr& item)> loadXtreamDetails;
};

struct LibraryFacadeParts {
    const AppSession& session;
    CatalogIndex& catalog;
    VisibleCatalog& visible;
    FavoritesController& favorites;
    LocalStore& store;
    // Members the controller makes on first use.
    std::function<ExtraLists&()> extraLists;
    std::function<CategoryLayout&()> categoryLayout;
    std::function<StbVodBrowser&()> stbVod;
    // The controller: its notifications and their count.
    ChangeNotifier& changes;
    std::function<qint64()> changeCount;
    std::function<void()> notify;
    SeriesDetailReads details;
    // Counts a feature's use for the usage statistics.
    std::function<void(UsageFeature)> mark = &UsageCounter::mark;
    // A guide service over the controller's HTTP client, time and Xtream service, following
    // `host`; none makes an empty guide of no source.
    std::function<std::unique_ptr<TvGuideService>(TvGuideHost host)> makeTvGuide;
};

class LibraryFacade {
public:
    static constexpr int kContinueWatchingLimit = 10;
    static constexpr qint64 kMinResumeSeconds = 5;

    // Every reference in `parts` must outlive the facade.
    explicit LibraryFacade(LibraryFacadeParts parts);
    ~LibraryFacade();
    LibraryFacade(const LibraryFacade&) = delete;
    LibraryFacade& operator=(const LibraryFacade&) = delete;

    // ---- Catalog items ----
    const SharedMediaList& live() const;
    const SharedMediaList& movies() const;
    const SharedMediaList& series() const;
    // Episodes unfiltered; other kinds without the items of their hidden groups.
    SharedMediaList visibleOfKind(MediaKind kind);
    // Every item the search palette searches: episodes are hidden with their series' group.
    SharedMediaList visibleCatalog();
    MediaItemPtr parentSeriesOf(const MediaItem& episode);
    qsizetype countForGroup(MediaKind kind, const QString& group) const;
    bool hasProfile() const;
    // The active endpoint is plain http: the settings page shows "Unencrypted connection".
    bool sourceUsesCleartextHttp() const;

    // ---- Groups and their layout ----
    QStringList groupsFor(MediaKind kind);
    QStringList allGroupsFor(MediaKind kind);
    QSet<QString> hiddenGroupsFor(MediaKind kind);
    bool isGroupHidden(MediaKind kind, const QString& group);
    // The portal's categories for its lazy kinds (known before any item is), else groupsFor.
    QStringList catalogGroupsFor(MediaKind kind);
    QFuture<void> setCategoryLayout(MediaKind kind, const QStringList& hiddenGroups, const QStringList& order);
    QFuture<void> resetCategoryLayout(MediaKind kind);
    QFuture<void> showCategoryGroups(MediaKind kind, const QSet<QString>& groups);
    QFuture<void> showCategoryGroup(MediaKind kind, const QString& group);

    // ---- Series and movie details ----
    QFuture<MediaList> loadSeriesEpisodes(const MediaItemPtr& series);
    QFuture<std::optional<XtreamDetails>> loadXtreamDetails(const MediaItemPtr& item);
    // Xtream and portal sources only; none for a playlist or without a source.
    std::optional<MediaList> cachedSeriesEpisodes(const MediaItem& series) const;

    // ---- The portal's lazy pages ----
    bool isStbLazyKind(MediaKind kind) const;
    StbBrowseViewPtr stbBrowse(MediaKind kind, const std::optional<QString>& group, const QString& search);
    void stbLoadMore(MediaKind kind, const std::optional<QString>& group, const QString& search);
    void stbRetryPage(MediaKind kind, const std::optional<QString>& group, const QString& search);
    bool retryStbSections();
    std::optional<StbSectionStatus> stbSectionStatus(MediaKind kind);
    std::optional<int> stbLoadPercent();
    // The one search source while a portal is active; null otherwise.
    StbSearchSource* stbSearchSource();

    // ---- Guide source ----
    std::optional<TvGuideSourceRef> tvGuideSourceRef() const;
    // None when the source changed meanwhile or its access data is missing; the store's failures
    // pass through.
    QFuture<std::optional<TvGuideSource>> tvGuideSource();
    // What the guide service is given.
    TvGuideHost tvGuideHost(std::function<QString()> supportDirectory);
    // A guide service of its own for a screen that shows the guide (the desktop shell makes one
    // and disposes it with itself): it follows the active source and keeps its files in the
    // support folder. Null when the controller has none to give.
    std::unique_ptr<TvGuideService> makeTvGuideService();
    // An upgrade probe of a playlist runs: guide requests for that source wait for it. A probe
    // added while another runs for the id waits for both; failures are dropped.
    void addUpgradeProbe(const QString& profileId, QFuture<void> probe);
    bool hasUpgradeProbe(const QString& profileId) const { return upgradeProbes_.contains(profileId); }

    // ---- Watch state ----
    qint64 resumePosition(const MediaItem& item) const;
    QHash<QString, qint64> resumePositions() const;
    // Dropped for a stale token and for live channels; 0 deletes; below 5 whole seconds ignored.
    QFuture<void> saveResumePosition(const MediaItem& item, std::chrono::microseconds position,
                                     const std::optional<OwnershipToken>& token, bool notify = true);
    QFuture<void> markPlayed(const MediaItem& item, const std::optional<OwnershipToken>& token);
    QFuture<void> markWatched(const MediaItem& item, const std::optional<OwnershipToken>& token);
    bool isWatched(const MediaItem& item) const;
    QSet<QString> watchedIdSet() const;
    MediaList watchlist() const;
    const QStringList& watchlistIds() const;
    bool isInWatchlist(const MediaItem& item) const;
    // An episode goes on or off the list as its series, when the catalog has that series.
    QFuture<WatchlistToggle> toggleWatchlist(const MediaItem& item);
    MediaList recent() const;
    // At most 10 entries, one per movie and per series, in the order of last play, each with a
    // saved position. The same list object while nothing it depends on changed.
    SharedMediaList continueWatching();
    MediaItemPtr seriesResumeEpisode(const MediaItem& series);
    QFuture<void> clearWatchedItems();
    QFuture<void> clearResumePositions();
    QFuture<void> clearWatchHistory();

    // ---- User lists (failures are ExtraListException) ----
    QList<SavedList> extraLists() const;
    std::optional<SavedList> extraListById(const QString& listId) const;
    // The list's items present in the catalog, in list order; the same object while neither the
    // catalog nor the lists changed.
    SharedMediaList extraListItems(const QString& listId);
    // The ids of the lists holding the item, in list order.
    QStringList extraListIdsContaining(const MediaItem& item);
    QFuture<SavedList> createExtraList(const QString& name, const MediaItemPtr& firstItem = nullptr);
    QFuture<bool> addToExtraList(const QString& listId, const MediaItem& item);
    // Null when the item has no list id or was not in the list.
    QFuture<ExtraListRemovalPtr> removeFromExtraList(const QString& listId, const MediaItem& item);
    QFuture<void> undoExtraListRemoval(const ExtraListRemovalPtr& removal);
    QFuture<void> renameExtraList(const QString& listId, const QString& name);
    QFuture<void> deleteExtraList(const QString& listId);
    std::optional<ExtraListError> extraListCreateBlock() const;
    bool canAddToExtraLists() const;

private:
    struct ContinueWatchingKey {
        qint64 changeCount = 0;
        qint64 stateVersion = 0;
        qint64 episodeRevision = 0;
        int profileGeneration = 0;
        std::optional<QString> profileId;
        std::optional<PlaylistType> profileType;
        int catalogVersion = 0;
        bool operator==(const ContinueWatchingKey& other) const = default;
    };
    struct UpgradeProbe {
        quint64 serial = 0;
        QFuture<void> done;
    };

    bool tokenStale(const std::optional<OwnershipToken>& token) const;
    bool isStbSource() const;
    // The id that stands for the item in the user lists.
    std::optional<QString> extraListLookupId(const MediaItem& item);
    std::optional<QString> extraListAddId(const MediaItem& item);
    ContinueWatchingKey continueWatchingKey() const;
    // A playlist's episodes of one series, in catalog order, kept per catalog list.
    const MediaList& playlistEpisodesOf(const QString& seriesId);
    void fetchPlaylistEpisodes(const QSet<QString>& seriesIds);
    MediaItemPtr resumeEpisodeFrom(const MediaList& episodes) const;
    QFuture<std::optional<TvGuideSource>> awaitProbesThenM3u(const TvGuideSourceRef& ref, quint64 awaited);
    QFuture<std::optional<TvGuideSource>> m3uSource(const TvGuideSourceRef& ref);
    bool stillRef(const TvGuideSourceRef& ref) const;
    QFuture<void> thenNotify(QFuture<void> done);

    LibraryFacadeParts parts_;

    std::optional<ContinueWatchingKey> continueWatchingFor_;
    SharedMediaList continueWatching_;

    std::optional<std::pair<int, qint64>> extraListItemsFor_;  // catalog version, lists version
    QHash<QString, SharedMediaList> extraListItems_;

    SharedMediaList playlistEpisodesSource_;
    int playlistEpisodesVersion_ = -1;
    QHash<QString, MediaList> playlistEpisodes_;
    // A playlist series' resume episode for one watch-state version: the row is rebuilt on every
    // notification, and the episode order is costly to work out again.
    QHash<QString, std::pair<qint64, MediaItemPtr>> playlistResume_;

    QHash<QString, UpgradeProbe> upgradeProbes_;
    quint64 probeSerial_ = 0;

    std::unique_ptr<StbSearchSource> stbSearch_;
    // Last: continuations end before anything they read.
    std::unique_ptr<QObject> context_;
};

}  // namespace oxlen
