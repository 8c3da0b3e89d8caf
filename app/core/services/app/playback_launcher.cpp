/*
 * Brings an item to the player while keeping a second launch of the same item out. A launch
 * registers its key, settles the episode list, tests the source again and calls the push. The list
 * comes from the caller, from the cached episodes or from a load; a cached one is used at once and
 * refreshed in the background. A shared hold takes the key out when the player has closed or the
 * launch ends early. The key table is static and has no lock, so launches belong on one thread.
 */
#include "core/services/app/playback_launcher.h"

#include "core/models/app_session.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/playback_urls.h"
#include "core/util/async.h"
#include "core/util/log.h"

#include <QHash>
#include <QSet>

namespace oxlen {

namespace {

// Per controller (its session): the keys of the launches that run. An entry lives only while it
// holds a key, so none outlives its controller.
QHash<const AppSession*, QSet<QString>>& inFlightLaunches() {
    static QHash<const AppSession*, QSet<QString>> launches;
    return launches;
}

// Removes the key when the last step of its launch lets go of it, however the launch ended.
class LaunchHold {
public:
    LaunchHold(const AppSession* session, QString key) : session_(session), key_(std::move(key)) {}
    ~LaunchHold() { release(); }
    void release() {
        // An explicit release is followed later by the destructor's. Without the flag, that second
        // call could remove the key of a newer launch of the same item.
        if (released_) return;
        released_ = true;
        auto& launches = inFlightLaunches();
        auto found = launches.find(session_);
        if (found == launches.end()) return;
        found->remove(key_);
        // Entries are found by the session's address, so an empty one left behind could later be
        // met by another session at that address.
        if (found->isEmpty()) launches.erase(found);
    }
    LaunchHold(const LaunchHold&) = delete;
    LaunchHold& operator=(const LaunchHold&) = delete;

private:
    const AppSession* session_;
    QString key_;
    bool released_ = false;
};

std::optional<QString> activeProfileId(const AppSession& session) {
    if (!session.profile()) return std::nullopt;
    return session.profile()->id;
}

bool sameSource(const AppSession& session, const std::optional<QString>& profileId, int generation) {
    // Equal ids are not enough: the same profile at generation 5 is another source than at
    // generation 4. Two missing profiles count as equal.
    return activeProfileId(session) == profileId && session.profileGeneration() == generation;
}

std::optional<std::pair<MediaList, MediaItemPtr>> cachedEpisodeContext(const PlaybackLaunchServices& services,
                                                                       const MediaItem& item) {
    const auto& profile = services.session.profile();
    // The facade keeps no cached episodes for a playlist, so an M3U episode always takes the
    // loading path.
    if (!profile || (profile->type != PlaylistType::xtream && profile->type != PlaylistType::stb)) return std::nullopt;
    if (item.kind() != MediaKind::episode || !item.parentId()) return std::nullopt;
    MediaItemPtr series = playbackSeriesOf(services, item);
    if (!series) return std::nullopt;
    std::optional<MediaList> list = services.library.cachedSeriesEpisodes(*series);
    // An empty cached list counts as no cache, which sends the launch on to a real load.
    if (!list || list->empty()) return std::nullopt;
    return std::make_pair(std::move(*list), std::move(series));
}

}  // namespace

QString playbackLaunchKey(const std::optional<QString>& profileId, int generation, const MediaItem& item) {
    // Profile "p1" at generation 3 with item "42" gives "p1:3:", the kind's name and ":42". The
    // kind keeps a movie and an episode with equal ids apart.
    return QStringList{profileId.value_or(QStringLiteral("<no-profile>")), QString::number(generation),
                       mediaKindName(item.kind()), item.id()}
        .join(QLatin1Char(':'));
}

QStringList playbackLaunchesInFlight(const AppSession& session) {
    const auto found = inFlightLaunches().constFind(&session);
    if (found == inFlightLaunches().cend()) return {};
    QStringList keys(found->cbegin(), found->cend());
    // A QSet has no stable order; sorting gives the same answer for the same launches.
    keys.sort();
    return keys;
}

MediaItemPtr playbackSeriesOf(const PlaybackLaunchServices& services, const MediaItem& item) {
    const auto& profile = services.session.profile();
    const std::optional<QString> parent = item.parentId();
    if (!profile || !parent) return nullptr;
    QString seriesId = *parent;
    // The catalog ids carry the prefix, while an episode's parent id may lack it: "12" becomes
    // "series-12", and "series-12" stays as it is.
    if (profile->type == PlaylistType::xtream && !seriesId.startsWith(QLatin1String("series-")))
        seriesId.prepend(QLatin1String("series-"));
    const SharedMediaList& series = services.library.series();
    if (!series) return nullptr;
    for (const MediaItemPtr& candidate : *series)
        if (candidate && candidate->id() == seriesId) return candidate;
    return nullptr;
}

QFuture<EpisodeContextResolution> resolveEpisodeContextDetailed(QObject* context, PlaybackLaunchServices services,
                                                                const MediaItemPtr& item, int generation,
                                                                const std::optional<QString>& profileId) {
    if (!item || item->kind() != MediaKind::episode || !item->parentId() || !services.session.profile())
        return readyFuture(EpisodeContextResolution{});
    const MediaItemPtr series = playbackSeriesOf(services, *item);
    if (!series) return readyFuture(EpisodeContextResolution{});
    QFuture<MediaList> loading = attempt([&] { return services.library.loadSeriesEpisodes(series); });
    return thenOn(loading, context, [services, generation, profileId](QFuture<MediaList> done) {
        EpisodeContextResolution resolution;
        // A failed load becomes an empty list, so playback goes on without neighbouring episodes
        // instead of failing.
        try {
            resolution.episodes = done.result();
        } catch (...) {
            resolution.episodes.clear();
        }
        // Tested after the load and for both outcomes, since the source can change while the
        // episodes are fetched.
        resolution.profileChanged = !sameSource(services.session, profileId, generation);
        return resolution;
    });
}

QFuture<void> launchPlayback(QObject* context, std::function<bool()> stillCurrent, PlaybackLaunchServices services,
                             MediaItemPtr item, PlaybackPush push, PlaybackLaunchOptions options) {
    if (!item) return doneFuture();
    const AppSession& session = services.session;
    // Both id and generation must match, but only when a generation is expected; an expected id
    // alone is not looked at.
    if (options.expectedProfileGeneration && (activeProfileId(session) != options.expectedProfileId ||
                                              session.profileGeneration() != *options.expectedProfileGeneration))
        return doneFuture();

    const std::optional<QString> profileId = activeProfileId(session);
    const int generation = session.profileGeneration();
    const QString key = playbackLaunchKey(profileId, generation, *item);
    // Creates the session's entry if there is none. A fresh set cannot contain the key, so the
    // insert below follows at once and no empty entry stays behind.
    QSet<QString>& keys = inFlightLaunches()[&session];
    if (keys.contains(key)) return doneFuture();
    keys.insert(key);
    // Shared by the final step and its continuations; if they are discarded unrun, the last copy
    // to go still frees the key.
    auto hold = std::make_shared<LaunchHold>(&session, key);

    // The last steps: the source test, the background refresh of a cached list, the push.
    auto finish = [context, hold, services, profileId, generation, stillCurrent, push, item](
                      MediaList episodes, MediaItemPtr seriesToRefresh) -> QFuture<void> {
        QFuture<void> ended = attempt([&]() -> QFuture<void> {
            if (!stillCurrent()) return doneFuture();
            if (!sameSource(services.session, profileId, generation)) return doneFuture();
            // Set only when the list came from the cache. The refresh is not awaited, so playback
            // starts with the cached episodes and a failed refresh does not affect it.
            if (seriesToRefresh) {
                drop(attempt([&] { return services.library.loadSeriesEpisodes(seriesToRefresh); }), context,
                     logPlayback(), "refreshing the episode list");
            }
            // An empty list is passed as none, so the player never gets a list without episodes.
            std::optional<MediaList> list;
            if (!episodes.empty()) list = std::move(episodes);
            QFuture<void> pushed = push(list);
            // The hold goes with the continuation, once the player has closed.
            return thenOn(pushed, context, [hold](QFuture<void> done) {
                // Released before the wait, because the wait rethrows a failed push and would skip
                // anything after it.
                hold->release();
                done.waitForFinished();
            });
        });
        // Covers the early returns and a push that ended at once: the key is free before the
        // caller sees the result. While the player is open, the key stays.
        if (ended.isFinished()) hold->release();
        return ended;
    };

    // A preloaded list wins even for an episode. Other kinds go straight to the push without a
    // list.
    if (options.preloadedEpisodeList || item->kind() != MediaKind::episode)
        return finish(options.preloadedEpisodeList.value_or(MediaList{}), nullptr);
    // A download that belongs to another profile has no series in the active source to look up, so
    // it plays without a list.
    if (services.playback.isForeignDownloadOwner(options.downloadOwnerProfileId)) return finish({}, nullptr);
    if (auto cached = cachedEpisodeContext(services, *item))
        return finish(std::move(cached->first), std::move(cached->second));
    QFuture<EpisodeContextResolution> resolving =
        resolveEpisodeContextDetailed(context, services, item, generation, profileId);
    return thenOn(resolving, context, [finish, hold](QFuture<EpisodeContextResolution> done) -> QFuture<void> {
        EpisodeContextResolution resolution = done.result();
        // The launch ends as completed, without a push: the item belongs to a source that is no
        // longer active.
        if (resolution.profileChanged) {
            hold->release();
            return doneFuture();
        }
        return finish(std::move(resolution.episodes), nullptr);
    });
}

}  // namespace oxlen
