/*
 * Gives the screens one entry to the catalog, category layout, details, portal pages, guide
 * source, watch state and user lists, and combines them where a single service can't answer alone.
 * Calls read the active profile from the session at that moment. Work that finishes later is tied
 * to context_, and the guide lookups check the profile again before they hand anything out. Lists
 * that are costly to build are cached against version numbers, so a change in the catalog or the
 * watch state makes the next call rebuild them. Usage is counted after an action has succeeded.
 */
#include "core/services/app/library_facade.h"

#include "core/services/guide/tv_guide_service.h"
#include "core/services/library/category_layout.h"
#include "core/services/library/episode_navigation.h"
#include "core/services/library/id_index.h"
#include "core/services/library/visible_catalog.h"
#include "core/services/stalker/stb_search_source.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"

#include <QPromise>

namespace oxlen {

namespace {

// Delivers a refused precondition through the future, so callers handle it in the same place as a
// failure of the list storage.
template <class T>
QFuture<T> failed(ExtraListError error) {
    return failedFuture<T>(std::make_exception_ptr(ExtraListException(error)));
}

// One shared empty list, so that callers get a valid pointer and no new allocation for an unknown
// list.
const SharedMediaList& emptyItems() {
    static const SharedMediaList empty = std::make_shared<const MediaList>();
    return empty;
}

}  // namespace

LibraryFacade::LibraryFacade(LibraryFacadeParts parts)
    : parts_(std::move(parts)), context_(std::make_unique<QObject>()) {}

LibraryFacade::~LibraryFacade() = default;

// ---- Catalog items ----

const SharedMediaList& LibraryFacade::live() const {
    return parts_.catalog.ofKind(MediaKind::live);
}
const SharedMediaList& LibraryFacade::movies() const {
    return parts_.catalog.ofKind(MediaKind::movie);
}
const SharedMediaList& LibraryFacade::series() const {
    return parts_.catalog.ofKind(MediaKind::series);
}

// Episodes come back unfiltered, since no hidden groups are looked up for them here;
// visibleCatalog passes a parent lookup so that they can be tied to their series.
SharedMediaList LibraryFacade::visibleOfKind(MediaKind kind) {
    const SharedMediaList& items = parts_.catalog.ofKind(kind);
    if (kind == MediaKind::episode) return items;
    return parts_.visible.ofKind(kind, items, hiddenGroupsFor(kind));
}

SharedMediaList LibraryFacade::visibleCatalog() {
    return parts_.visible.catalog(
        parts_.catalog.items(), [this](MediaKind kind) { return hiddenGroupsFor(kind); },
        [this](const MediaItem& item) { return parentSeriesOf(item); });
}

MediaItemPtr LibraryFacade::parentSeriesOf(const MediaItem& episode) {
    return parts_.catalog.parentSeriesOf(episode);
}

qsizetype LibraryFacade::countForGroup(MediaKind kind, const QString& group) const {
    return parts_.catalog.countForGroup(kind, group);
}

bool LibraryFacade::hasProfile() const {
    return parts_.session.profile().has_value();
}

bool LibraryFacade::sourceUsesCleartextHttp() const {
    const auto& profile = parts_.session.profile();
    return profile && profile->endpoint.trimmed().toLower().startsWith(QStringLiteral("http://"));
}

// ---- Groups and their layout ----

QStringList LibraryFacade::groupsFor(MediaKind kind) {
    return parts_.categoryLayout().visibleGroups(kind, parts_.catalog.groupsFor(kind));
}

QStringList LibraryFacade::allGroupsFor(MediaKind kind) {
    return parts_.categoryLayout().allGroups(kind, parts_.catalog.groupsFor(kind));
}

// Works from the catalog's present groups, so the result can change with the catalog even when the
// saved layout does not.
QSet<QString> LibraryFacade::hiddenGroupsFor(MediaKind kind) {
    return parts_.categoryLayout().hiddenGroups(kind, parts_.catalog.groupsFor(kind));
}

bool LibraryFacade::isGroupHidden(MediaKind kind, const QString& group) {
    return parts_.categoryLayout().isHidden(kind, group);
}

// For a portal's movies and series the group names come from the lazy pages instead of the
// catalog. Both ways pass through visibleGroups, so the user's layout applies to either.
QStringList LibraryFacade::catalogGroupsFor(MediaKind kind) {
    if (isStbLazyKind(kind)) return parts_.categoryLayout().visibleGroups(kind, parts_.stbVod().groupsOf(kind));
    return groupsFor(kind);
}

QFuture<void> LibraryFacade::setCategoryLayout(MediaKind kind, const QStringList& hiddenGroups,
                                               const QStringList& order) {
    return thenOn(parts_.categoryLayout().save(kind, hiddenGroups, order), context_.get(), [this](QFuture<void> done) {
        // Rethrows a failed save, which leaves the edit uncounted and passes the error on to the
        // caller.
        done.waitForFinished();
        parts_.mark(UsageFeature::categoryEdit);
    });
}

QFuture<void> LibraryFacade::resetCategoryLayout(MediaKind kind) {
    return parts_.categoryLayout().reset(kind);
}

QFuture<void> LibraryFacade::showCategoryGroups(MediaKind kind, const QSet<QString>& groups) {
    return parts_.categoryLayout().showGroups(kind, groups);
}

QFuture<void> LibraryFacade::showCategoryGroup(MediaKind kind, const QString& group) {
    return parts_.categoryLayout().show(kind, group);
}

// ---- Series and movie details ----

QFuture<MediaList> LibraryFacade::loadSeriesEpisodes(const MediaItemPtr& series) {
    return parts_.details.loadSeriesEpisodes(series);
}

QFuture<std::optional<XtreamDetails>> LibraryFacade::loadXtreamDetails(const MediaItemPtr& item) {
    return parts_.details.loadXtreamDetails(item);
}

// Reads the cache without starting a load. An M3U source gives none here; its episodes are taken
// from the catalog by playlistEpisodesOf.
std::optional<MediaList> LibraryFacade::cachedSeriesEpisodes(const MediaItem& series) const {
    const auto& profile = parts_.session.profile();
    if (!profile || profile->type == PlaylistType::m3u) return std::nullopt;
    return parts_.details.cachedEpisodesOf(profile->id, series.id());
}

// ---- The portal's lazy pages ----

bool LibraryFacade::isStbSource() const {
    const auto& profile = parts_.session.profile();
    return profile && profile->type == PlaylistType::stb;
}

// Movies and series of a portal are the kinds browsed page by page; its live channels are not, so
// they stay with the catalog.
bool LibraryFacade::isStbLazyKind(MediaKind kind) const {
    return isStbSource() && (kind == MediaKind::movie || kind == MediaKind::series);
}

StbBrowseViewPtr LibraryFacade::stbBrowse(MediaKind kind, const std::optional<QString>& group, const QString& search) {
    return parts_.stbVod().view(kind, search, group);
}

void LibraryFacade::stbLoadMore(MediaKind kind, const std::optional<QString>& group, const QString& search) {
    parts_.stbVod().loadMore(kind, group, search);
}

void LibraryFacade::stbRetryPage(MediaKind kind, const std::optional<QString>& group, const QString& search) {
    parts_.stbVod().retry(kind, group, search);
}

bool LibraryFacade::retryStbSections() {
    return parts_.stbVod().retrySections();
}

std::optional<StbSectionStatus> LibraryFacade::stbSectionStatus(MediaKind kind) {
    return parts_.stbVod().statusFor(kind);
}

std::optional<int> LibraryFacade::stbLoadPercent() {
    return parts_.stbVod().percent();
}

// Built on the first request and then kept, even if the source changes; the check above hides it
// while another type of source is active. The callback asks for hidden groups when it is called,
// so a later layout change is seen. It captures this facade, which owns the search source.
StbSearchSource* LibraryFacade::stbSearchSource() {
    if (!isStbSource()) return nullptr;
    if (!stbSearch_)
        stbSearch_ = std::make_unique<StbSearchSource>(
            parts_.stbVod(), parts_.changes,
            [this](MediaKind kind, const QString& group) { return isGroupHidden(kind, group); });
    return stbSearch_.get();
}

// ---- Guide source ----

std::optional<TvGuideSourceRef> LibraryFacade::tvGuideSourceRef() const {
    const auto& profile = parts_.session.profile();
    if (!profile) return std::nullopt;
    TvGuideSourceKind kind = TvGuideSourceKind::none;
    switch (profile->type) {
        case PlaylistType::xtream: kind = TvGuideSourceKind::xtream; break;
        case PlaylistType::stb: kind = TvGuideSourceKind::none; break;
        case PlaylistType::m3u:
            // A playlist read from a local file has a fixed marker as its endpoint and no address
            // from which a guide could be found.
            kind = profile->endpoint == kLocalFileEndpoint ? TvGuideSourceKind::none : TvGuideSourceKind::m3u;
            break;
    }
    // The generation goes along with the id so that stillRef can tell when the same profile id has
    // been activated or loaded anew in the meantime.
    return TvGuideSourceRef{profile->id, parts_.session.profileGeneration(), kind};
}

// To be asked after each asynchronous step: both id and generation must match, or the result
// belongs to a profile state that is no longer active.
bool LibraryFacade::stillRef(const TvGuideSourceRef& ref) const {
    return parts_.session.profileId() == ref.profileId && parts_.session.profileGeneration() == ref.generation;
}

// Resolves the reference into something that can be fetched. Kind `none` ends at once with an
// empty value, M3U first waits for running upgrade probes, and Xtream needs the stored account.
QFuture<std::optional<TvGuideSource>> LibraryFacade::tvGuideSource() {
    const std::optional<TvGuideSourceRef> ref = tvGuideSourceRef();
    if (!ref || ref->kind == TvGuideSourceKind::none) return readyFuture(std::optional<TvGuideSource>());
    if (ref->kind == TvGuideSourceKind::m3u) return awaitProbesThenM3u(*ref, 0);
    // Copied before the wait, because the session's profile may be another one when the
    // credentials arrive.
    const QString server = parts_.session.profile()->endpoint;
    return thenOn(parts_.store.credentials(ref->profileId), context_.get(),
                  [this, ref = *ref, server](QFuture<SourceCredentials> done) -> std::optional<TvGuideSource> {
                      const SourceCredentials account = done.result();
                      // Without this check the account of a profile left in the meantime could be
                      // paired with the current session. A missing name or password gives no
                      // source, not an error.
                      if (!stillRef(ref) || account.username.isEmpty() || account.password.isEmpty())
                          return std::nullopt;
                      TvGuideSource source;
                      source.profileId = ref.profileId;
                      source.generation = ref.generation;
                      source.kind = TvGuideSourceKind::xtream;
                      source.server = server;
                      source.username = account.username;
                      source.password = account.password;
                      return source;
                  });
}

// Waits until no newer probe is registered for the profile. `awaited` is the serial already waited
// for, 0 at the start. If serial 3 is found, it waits and looks again: 3 or no entry means done,
// while 4 means another probe came in and is awaited too. Comparing serials matters because the
// finished entry may not have been erased yet when this runs.
QFuture<std::optional<TvGuideSource>> LibraryFacade::awaitProbesThenM3u(const TvGuideSourceRef& ref, quint64 awaited) {
    const auto probe = upgradeProbes_.constFind(ref.profileId);
    if (probe == upgradeProbes_.cend() || probe->serial == awaited) return m3uSource(ref);
    const quint64 serial = probe->serial;
    return thenOn(probe->done, context_.get(), [this, ref, serial](QFuture<void>) {
        if (!stillRef(ref)) return readyFuture(std::optional<TvGuideSource>());
        return awaitProbesThenM3u(ref, serial);
    });
}

// Prefers the stored endpoint, read after the probes have ended, and falls back to the one in the
// session's profile when none is stored. An address that still has sensitive markers yields no
// source.
QFuture<std::optional<TvGuideSource>> LibraryFacade::m3uSource(const TvGuideSourceRef& ref) {
    const QString endpoint = parts_.session.profile() ? parts_.session.profile()->endpoint : QString();
    return thenOn(parts_.store.loadM3uEndpoint(ref.profileId), context_.get(),
                  [this, ref, endpoint](QFuture<std::optional<QString>> done) -> std::optional<TvGuideSource> {
                      const QString url = done.result().value_or(endpoint);
                      if (!stillRef(ref) || LocalStore::hasSensitiveMarkers(url)) return std::nullopt;
                      TvGuideSource source;
                      source.profileId = ref.profileId;
                      source.generation = ref.generation;
                      source.kind = TvGuideSourceKind::m3u;
                      source.m3uUrl = url;
                      return source;
                  });
}

// Registers a probe that the guide lookup must wait for. Each profile has one entry, which stands
// for its newest probe and any that were still running before it.
void LibraryFacade::addUpgradeProbe(const QString& profileId, QFuture<void> probe) {
    QObject* context = context_.get();
    const auto quiet = [context](QFuture<void> f) {
        return thenOn(f, context, [](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {  // a failed probe still ends the wait
            }
        });
    };
    QFuture<void> entry = quiet(probe);
    const auto running = upgradeProbes_.constFind(profileId);
    if (running != upgradeProbes_.cend())
        entry = thenOn(running->done, context, [entry](QFuture<void>) { return entry; });
    const quint64 serial = ++probeSerial_;
    upgradeProbes_.insert(profileId, UpgradeProbe{serial, entry});
    thenOn(entry, context, [this, profileId, serial](QFuture<void>) {
        const auto stored = upgradeProbes_.constFind(profileId);
        // Erases the entry only if it is still this probe's. When serial 2 was added while 1 ran,
        // the end of 1 finds 2 stored and leaves it, so waiters don't go ahead too early.
        if (stored != upgradeProbes_.cend() && stored->serial == serial) upgradeProbes_.erase(stored);
    });
}

// Gives null when no factory was supplied. The store is captured by reference and asked for its
// folder on demand, so it must outlive the service.
std::unique_ptr<TvGuideService> LibraryFacade::makeTvGuideService() {
    if (!parts_.makeTvGuide) return nullptr;
    LocalStore& store = parts_.store;
    return parts_.makeTvGuide(tvGuideHost([&store] { return store.folders().support; }));
}

// The host's callbacks capture this facade and point at its change notifier, so whatever uses the
// host must end before the facade does. They read the session on each call and therefore follow a
// change of source.
TvGuideHost LibraryFacade::tvGuideHost(std::function<QString()> supportDirectory) {
    TvGuideHost host;
    host.sourceRef = [this] { return tvGuideSourceRef(); };
    host.loadSource = [this] { return tvGuideSource(); };
    host.liveItems = [this] { return *live(); };
    host.changes = &parts_.changes;
    host.supportDirectory = std::move(supportDirectory);
    return host;
}

// ---- Watch state ----

bool LibraryFacade::tokenStale(const std::optional<OwnershipToken>& token) const {
    return token && !parts_.session.validateOwnershipToken(*token);
}

qint64 LibraryFacade::resumePosition(const MediaItem& item) const {
    return parts_.favorites.resumePosition(item.id());
}

// Copies the positions into a separate hash, so the caller's snapshot stays unchanged when
// playback saves a new one.
QHash<QString, qint64> LibraryFacade::resumePositions() const {
    const WatchPositions& positions = parts_.favorites.resumePositions();
    QHash<QString, qint64> out;
    out.reserve(positions.size());
    for (const QString& id : positions.ids()) out.insert(id, positions.value(id));
    return out;
}

QFuture<void> LibraryFacade::saveResumePosition(const MediaItem& item, std::chrono::microseconds position,
                                                const std::optional<OwnershipToken>& token, bool notify) {
    if (tokenStale(token) || item.kind() == MediaKind::live) return doneFuture();
    // Zero is handled before the minimum check, which would otherwise drop it as too short; this
    // way a caller can set the position back to the start.
    if (position.count() == 0) return parts_.favorites.saveResumePosition(item.id(), 0, notify);
    // The cast drops fractions, so 9.9 s counts as 9 whole seconds against the minimum. Too short
    // a position is ignored and an earlier saved one stays. What is kept is in milliseconds:
    // 61,500,000 microseconds are stored as 61,500.
    if (std::chrono::duration_cast<std::chrono::seconds>(position).count() < kMinResumeSeconds) return doneFuture();
    return parts_.favorites.saveResumePosition(
        item.id(), std::chrono::duration_cast<std::chrono::milliseconds>(position).count(), notify);
}

// A stale token ends as a finished future and not as an error: playback begun under an earlier
// source must not write into the present one's history. markWatched follows the same rule.
QFuture<void> LibraryFacade::markPlayed(const MediaItem& item, const std::optional<OwnershipToken>& token) {
    if (tokenStale(token)) return doneFuture();
    return parts_.favorites.markPlayed(item.id());
}

QFuture<void> LibraryFacade::markWatched(const MediaItem& item, const std::optional<OwnershipToken>& token) {
    if (tokenStale(token)) return doneFuture();
    return parts_.favorites.markWatched(item.id());
}

bool LibraryFacade::isWatched(const MediaItem& item) const {
    return parts_.favorites.isWatched(item.id());
}

QSet<QString> LibraryFacade::watchedIdSet() const {
    const QStringList& ids = parts_.favorites.watchedIds();
    QSet<QString> watched(ids.begin(), ids.end());
    const auto& profile = parts_.session.profile();
    // With a profile and the hook set, the details service may add to the watched ids, using the
    // episode parents it knows for that profile; otherwise the plain ids are returned.
    if (profile && parts_.details.withDynamicEpisodeParents)
        return parts_.details.withDynamicEpisodeParents(profile->id, watched);
    return watched;
}

MediaList LibraryFacade::watchlist() const {
    return parts_.favorites.watchlist();
}

const QStringList& LibraryFacade::watchlistIds() const {
    return parts_.favorites.watchlistIds();
}

bool LibraryFacade::isInWatchlist(const MediaItem& item) const {
    // The watchlist holds series and not single episodes, so an episode is looked up by its
    // parent. One with no parent, or an empty one, is looked up by its own id.
    const std::optional<QString> parent = item.kind() == MediaKind::episode ? item.parentId() : std::nullopt;
    return parts_.favorites.isInWatchlist(parent && !parent->isEmpty() ? *parent : item.id());
}

QFuture<WatchlistToggle> LibraryFacade::toggleWatchlist(const MediaItem& item) {
    const std::optional<QString> parent = item.kind() == MediaKind::episode ? item.parentId() : std::nullopt;
    QFuture<WatchlistToggle> toggled;
    if (parent && !parent->isEmpty()) {
        const MediaItemPtr series = parts_.catalog.byId(*parent);
        // The parent must be in the catalog as a series, or an id that can't be shown would get
        // onto the list. The caller learns this from the result `notApplied`, not from a failure.
        if (!series || series->kind() != MediaKind::series) return readyFuture(WatchlistToggle::notApplied);
        toggled = parts_.favorites.toggleWatchlist(item.id(), *parent);
    } else {
        toggled = parts_.favorites.toggleWatchlist(item.id());
    }
    return thenOn(toggled, context_.get(), [this](QFuture<WatchlistToggle> done) {
        const WatchlistToggle result = done.result();
        // Taking an item off the list is not counted as a use, and neither is a toggle that had no
        // effect.
        if (result == WatchlistToggle::added) parts_.mark(UsageFeature::watchlist);
        return result;
    });
}

MediaList LibraryFacade::recent() const {
    return parts_.favorites.recent();
}

// Gathers whatever the continue-watching rows depend on; if any part differs, the cached rows are
// rebuilt. A new input to continueWatching must be added here too, or the screen would keep
// showing old rows. Without a profile, its fields keep their defaults.
LibraryFacade::ContinueWatchingKey LibraryFacade::continueWatchingKey() const {
    ContinueWatchingKey key;
    key.changeCount = parts_.changeCount();
    key.stateVersion = parts_.favorites.stateVersion();
    key.episodeRevision = parts_.details.episodeRevision ? parts_.details.episodeRevision() : 0;
    key.profileGeneration = parts_.session.profileGeneration();
    if (const auto& profile = parts_.session.profile()) {
        key.profileId = profile->id;
        key.profileType = profile->type;
    }
    key.catalogVersion = parts_.catalog.version();
    return key;
}

void LibraryFacade::fetchPlaylistEpisodes(const QSet<QString>& seriesIds) {
    const SharedMediaList& items = parts_.catalog.items();
    // The pointer and the version are both compared, so a swapped list and a changed one each
    // empty the caches. The remembered resume episodes go as well, since they point to items of
    // the old catalog.
    if (playlistEpisodesSource_ != items || playlistEpisodesVersion_ != parts_.catalog.version()) {
        playlistEpisodes_.clear();
        playlistResume_.clear();
        playlistEpisodesSource_ = items;
        playlistEpisodesVersion_ = parts_.catalog.version();
    }
    // One pass over the episodes for every series asked for at once, by stored bytes.
    QHash<QByteArray, QString> wanted;
    for (const QString& id : seriesIds) {
        if (playlistEpisodes_.contains(id)) continue;
        // The empty entry goes in before the scan, so a series without episodes is remembered as
        // such and doesn't cause a new pass on each call.
        playlistEpisodes_.insert(id, {});
        if (const auto bytes = IdIndex::storedUtf8(id)) wanted.insert(*bytes, id);
    }
    if (wanted.isEmpty()) return;
    for (const MediaItemPtr& item : *parts_.catalog.ofKind(MediaKind::episode)) {
        const std::optional<QByteArrayView> parent = item->parentIdUtf8();
        if (!parent) continue;
        // Wraps the item's bytes without copying them, to keep the pass cheap. The wrapper serves
        // for this lookup only and must not be stored.
        const auto it = wanted.constFind(QByteArray::fromRawData(parent->data(), parent->size()));
        if (it != wanted.cend()) playlistEpisodes_[*it].push_back(item);
    }
}

// The fetch makes sure that an entry exists. The reference points into the hash and is good only
// until that hash changes, so use it before another series is fetched.
const MediaList& LibraryFacade::playlistEpisodesOf(const QString& seriesId) {
    fetchPlaylistEpisodes({seriesId});
    return playlistEpisodes_[seriesId];
}

// Picks the episode to offer for a series: the latest one in progress, or else the first unwatched
// one in list order. With episode 1 watched and 2 and 3 untouched, it is 2. Null means that there
// are no episodes or all are watched.
MediaItemPtr LibraryFacade::resumeEpisodeFrom(const MediaList& episodes) const {
    if (episodes.empty()) return nullptr;
    const FavoritesController& favorites = parts_.favorites;
    const MediaItemPtr latest = EpisodeNavigation::latestInProgressEpisode(
        episodes, [&](const MediaItem& e) { return favorites.isWatched(e.id()); },
        [&](const MediaItem& e) { return favorites.resumePosition(e.id()); }, favorites.recentIds());
    if (latest) return latest;
    for (const MediaItemPtr& e : episodes)
        if (!favorites.isWatched(e->id())) return e;
    return nullptr;
}

MediaItemPtr LibraryFacade::seriesResumeEpisode(const MediaItem& series) {
    const auto& profile = parts_.session.profile();
    if (series.kind() != MediaKind::series || !profile) return nullptr;
    switch (profile->type) {
        case PlaylistType::m3u: {
            // Must come before the memo lookup: the fetch empties the memo when the catalog has
            // changed, and an earlier lookup could return an episode of the old one.
            const MediaList& episodes = playlistEpisodesOf(series.id());
            const qint64 state = parts_.favorites.stateVersion();
            const auto memo = playlistResume_.constFind(series.id());
            // A remembered answer holds for one state version; any change in the watch state makes
            // it be worked out again. A null answer is remembered too.
            if (memo != playlistResume_.cend() && memo->first == state) return memo->second;
            MediaItemPtr episode = resumeEpisodeFrom(episodes);
            playlistResume_.insert(series.id(), {state, episode});
            return episode;
        }
        case PlaylistType::xtream:
        case PlaylistType::stb: {
            if (!parts_.details.cachedEpisodesIfCurrent) return nullptr;
            // Uses episodes that are already cached and starts no request, so a series whose
            // details were not opened may give no row.
            const std::optional<MediaList> episodes = parts_.details.cachedEpisodesIfCurrent(profile->id, series.id());
            return episodes ? resumeEpisodeFrom(*episodes) : nullptr;
        }
    }
    return nullptr;
}

// Builds at most one row per movie or series from the recent items and returns the same list until
// its key changes. A rebuild makes a new list, so a caller that holds the old pointer can go on
// reading it.
SharedMediaList LibraryFacade::continueWatching() {
    const ContinueWatchingKey key = continueWatchingKey();
    if (continueWatchingFor_ == key && continueWatching_) return continueWatching_;

    const MediaList recentItems = parts_.favorites.recent();
    const auto& profile = parts_.session.profile();
    if (profile && profile->type == PlaylistType::m3u) {
        QSet<QString> seriesIds;
        for (const MediaItemPtr& item : recentItems)
            if (item->kind() == MediaKind::series) seriesIds.insert(item->id());
        // Collects the episodes of all recent series in one pass; otherwise seriesResumeEpisode
        // would scan the catalog once for each of them.
        fetchPlaylistEpisodes(seriesIds);
    }
    QSet<QString> seen;
    MediaList rows;
    for (const MediaItemPtr& item : recentItems) {
        MediaItemPtr candidate;
        QString rowKey;
        switch (item->kind()) {
            case MediaKind::live: continue;
            case MediaKind::series:
                rowKey = item->id();
                candidate = seriesResumeEpisode(*item);
                break;
            case MediaKind::movie:
            case MediaKind::episode:
                if (!item->isPlayable()) continue;
                candidate = item;
                if (item->kind() == MediaKind::movie) {
                    rowKey = item->id();
                } else {
                    const MediaItemPtr owner = parts_.catalog.parentSeriesOf(*item);
                    // An episode shares the row of its series: if a series and its episode 5 are
                    // both recent, they have the same key and one row results. An episode whose
                    // series isn't in the catalog stands for itself.
                    rowKey = owner ? owner->id() : item->id();
                }
                break;
        }
        // Checked before the key is marked as seen. A series whose next episode has not been
        // started therefore takes no row, and a later recent episode of the same series can still
        // fill it.
        if (!candidate || !candidate->isPlayable() || parts_.favorites.resumePosition(candidate->id()) == 0) continue;
        if (seen.contains(rowKey)) continue;
        seen.insert(rowKey);
        rows.push_back(candidate);
        // Counts finished rows, not recent items looked at, so skipped items don't shorten the
        // list.
        if (int(rows.size()) == kContinueWatchingLimit) break;
    }
    continueWatching_ = std::make_shared<const MediaList>(std::move(rows));
    continueWatchingFor_ = key;
    return continueWatching_;
}

// Notifies after the change is stored, so listeners read the new state. A failure is rethrown
// before the notification and reaches the caller through the returned future.
QFuture<void> LibraryFacade::thenNotify(QFuture<void> done) {
    return thenOn(done, context_.get(), [this](QFuture<void> finished) {
        finished.waitForFinished();
        parts_.notify();
    });
}

QFuture<void> LibraryFacade::clearWatchedItems() {
    return thenNotify(parts_.favorites.clearWatchedItems());
}
QFuture<void> LibraryFacade::clearResumePositions() {
    return thenNotify(parts_.favorites.clearResumePositions());
}
QFuture<void> LibraryFacade::clearWatchHistory() {
    return thenNotify(parts_.favorites.clearWatchHistory());
}

// ---- User lists ----

QList<SavedList> LibraryFacade::extraLists() const {
    return parts_.extraLists().lists();
}

std::optional<SavedList> LibraryFacade::extraListById(const QString& listId) const {
    return parts_.extraLists().byId(listId);
}

SharedMediaList LibraryFacade::extraListItems(const QString& listId) {
    ExtraLists& lists = parts_.extraLists();
    const std::pair<int, qint64> versions{parts_.catalog.version(), lists.version()};
    // Either version changing empties the whole cache: the catalog decides which ids resolve, and
    // the lists decide which ids there are.
    if (extraListItemsFor_ != versions) {
        extraListItems_.clear();
        extraListItemsFor_ = versions;
    }
    if (const auto cached = extraListItems_.constFind(listId); cached != extraListItems_.cend()) return *cached;
    const std::optional<SavedList> list = lists.byId(listId);
    if (!list) return emptyItems();
    MediaList items;
    items.reserve(std::size_t(list->items.size()));
    for (const QString& id : list->items)
        if (MediaItemPtr item = parts_.catalog.byId(id)) items.push_back(std::move(item));
    SharedMediaList shared = std::make_shared<const MediaList>(std::move(items));
    extraListItems_.insert(listId, shared);
    return shared;
}

// The id under which an item would stand in a list: an episode stands for its series. If that
// series isn't in the catalog, the raw parent id is used, so an entry made earlier can still be
// found and removed.
std::optional<QString> LibraryFacade::extraListLookupId(const MediaItem& item) {
    if (item.kind() != MediaKind::episode) return item.id();
    if (const MediaItemPtr series = parts_.catalog.parentSeriesOf(item)) return series->id();
    return item.parentId();
}

// Stricter than extraListLookupId, because a new entry must resolve now: an episode needs its
// series in the catalog, and another item must itself be there with the same kind. If the id
// belongs to an item of another kind, nothing is added.
std::optional<QString> LibraryFacade::extraListAddId(const MediaItem& item) {
    if (item.kind() == MediaKind::episode) {
        const MediaItemPtr series = parts_.catalog.parentSeriesOf(item);
        return series ? std::optional(series->id()) : std::nullopt;
    }
    const MediaItemPtr held = parts_.catalog.byId(item.id());
    if (held && held->kind() == item.kind()) return item.id();
    return std::nullopt;
}

QStringList LibraryFacade::extraListIdsContaining(const MediaItem& item) {
    const std::optional<QString> id = extraListLookupId(item);
    QStringList out;
    if (!id) return out;
    for (const SavedList& list : parts_.extraLists().lists())
        if (list.items.contains(*id)) out.append(list.id);
    return out;
}

// Adding is also refused while a reset is under way (depth above 0), when new entries could be
// written into state that is being cleared.
bool LibraryFacade::canAddToExtraLists() const {
    return parts_.session.profile().has_value() && parts_.session.resetDepth() == 0;
}

// A missing source is reported before a full set of lists, so that reason wins when both apply.
std::optional<ExtraListError> LibraryFacade::extraListCreateBlock() const {
    if (!canAddToExtraLists()) return ExtraListError::noSource;
    if (parts_.extraLists().lists().size() >= ExtraLists::kListLimit) return ExtraListError::limit;
    return std::nullopt;
}

QFuture<SavedList> LibraryFacade::createExtraList(const QString& name, const MediaItemPtr& firstItem) {
    if (!canAddToExtraLists()) return failed<SavedList>(ExtraListError::noSource);
    std::optional<QString> first;
    if (firstItem) {
        first = extraListAddId(*firstItem);
        // Checked before the list is created, so an unusable first item doesn't leave an empty
        // list behind.
        if (!first) return failed<SavedList>(ExtraListError::notFound);
    }
    return thenOn(parts_.extraLists().create(name, first), context_.get(), [this](QFuture<SavedList> done) {
        // Throws if the creation failed, and then nothing is counted.
        SavedList made = done.result();
        parts_.mark(UsageFeature::customList);
        return made;
    });
}

QFuture<bool> LibraryFacade::addToExtraList(const QString& listId, const MediaItem& item) {
    if (!canAddToExtraLists()) return failed<bool>(ExtraListError::noSource);
    const std::optional<QString> id = extraListAddId(item);
    if (!id) return failed<bool>(ExtraListError::notFound);
    return thenOn(parts_.extraLists().add(listId, *id), context_.get(), [this](QFuture<bool> done) {
        const bool added = done.result();
        // False means that the list was not changed, which is no failure and doesn't count as a
        // use.
        if (added) parts_.mark(UsageFeature::customList);
        return added;
    });
}

// Unlike adding, this needs no check of the source. An item without a usable id gives an empty
// removal, so callers must test the pointer before they offer an undo.
QFuture<ExtraListRemovalPtr> LibraryFacade::removeFromExtraList(const QString& listId, const MediaItem& item) {
    const std::optional<QString> id = extraListLookupId(item);
    if (!id) return readyFuture(ExtraListRemovalPtr());
    return parts_.extraLists().remove(listId, *id);
}

QFuture<void> LibraryFacade::undoExtraListRemoval(const ExtraListRemovalPtr& removal) {
    return parts_.extraLists().undoRemoval(removal);
}

QFuture<void> LibraryFacade::renameExtraList(const QString& listId, const QString& name) {
    return parts_.extraLists().rename(listId, name);
}

QFuture<void> LibraryFacade::deleteExtraList(const QString& listId) {
    return parts_.extraLists().deleteList(listId);
}

}  // namespace oxlen
