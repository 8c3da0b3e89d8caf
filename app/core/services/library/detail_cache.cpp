/*
 * Keeps the episode lists and details of the active source's titles, each tagged with the profile
 * and generation it belongs to, and drops them when another owner claims the cache. An episode
 * load reads the account, fetches from the server or portal, commits the list to the cache and the
 * catalog index, and arms a delayed catalog save when the index changed. Every wait is followed by
 * a check that the session still matches what the load was started for. A catalog load fills the
 * cache with lists marked stale, which are fetched again when opened but serve as the fallback if
 * that fetch fails. The epoch, raised on each refresh, outdates loads and saves begun before it
 * within the same generation.
 */
#include "core/services/library/detail_cache.h"

#include "core/services/catalog/catalog_sanitizing.h"
#include "core/services/catalog/download_extension.h"
#include "core/services/stalker/stalker_service.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/parallel_for.h"

#include <QByteArrayView>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace oxlen {
namespace {

// Takes out the first occurrence wherever it stands, not just at the start: "series-42" without
// "series-" gives "42". A text without the piece comes back unchanged.
QString withoutFirst(QString text, QStringView piece) {
    const qsizetype at = text.indexOf(piece);
    if (at >= 0) text.remove(at, piece.size());
    return text;
}

// True also means that a profile is present, so callers may dereference it afterwards. An m3u
// source is excluded because its episodes come straight from the index.
bool isEpisodeSource(const std::optional<PlaylistProfile>& profile) {
    return profile && (profile->type == PlaylistType::xtream || profile->type == PlaylistType::stb);
}

// Items per task of the searches for cached series.
constexpr qsizetype kFindChunk = 2048;

// A portal's running time: "h:mm" or "h:mm:ss", hours of 1 to 3 digits. Zero is no time.
std::optional<std::int64_t> clockSeconds(const QString& text) {
    // Compiled once and shared by later calls. The anchors refuse extra text, and minutes and
    // seconds are not limited to 59, so "0:90" is accepted and gives 5400.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,3}):([0-9]{2})(?::([0-9]{2}))?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // "1:02:03" gives 3600 + 120 + 3 = 3723. Two fields are hours and minutes, never minutes and
    // seconds: "1:30" is 5400.
    const std::int64_t seconds = match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
                                 (match.hasCaptured(3) ? match.captured(3).toLongLong() : 0);
    if (seconds == 0) return std::nullopt;
    return seconds;
}

}  // namespace

// One episode load: what it was started for, judged again after every wait.
struct DetailCache::EpisodeLoad {
    MediaItemPtr series;
    QString seriesId;
    QString profileId;
    // Generation and epoch are the values at the start of the load. They are compared with the
    // live ones, so they must not be updated while it runs.
    int generation = 0;
    int epoch = 0;
    PlaylistType type = PlaylistType::xtream;
    QString endpoint;
};

// The session, stores, services and clock are held by reference and must outlive the cache. The
// context object carries the continuations: destroying it is what stops them.
DetailCache::DetailCache(const AppSession& session, LocalStore& store, XtreamService& xtream, CatalogIndex& index,
                         CatalogStore& catalogStore, Notify notify, StalkerGetter stalker, const Clock& clock,
                         Timers& timers)
    : session_(session),
      store_(store),
      xtream_(xtream),
      index_(index),
      catalogStore_(catalogStore),
      notify_(std::move(notify)),
      stalker_(std::move(stalker)),
      clock_(clock),
      persistTimer_(timers.oneShot()),
      context_(std::make_unique<QObject>()) {}

DetailCache::~DetailCache() {
    // First, so that no continuation runs on a half-destroyed cache.
    context_.reset();
}

// ---- Episodes ----

bool DetailCache::isCurrent(const QString& profileId, int generation, int epoch) const {
    // The profile id alone is not enough: the same profile can be activated again under a new
    // generation, and a refresh changes the epoch without touching either.
    return session_.profileId() == profileId && session_.profileGeneration() == generation && epoch_ == epoch;
}

// The epoch is left out on purpose of the ownership test: lists from before a refresh still belong
// to the owner and are marked stale instead.
bool DetailCache::episodesOwnedBy(const QString& profileId, int generation) const {
    return episodesOwner_ && episodesOwner_->profileId == profileId && episodesOwner_->generation == generation;
}

// Must run before an entry is stored for the owner, since a change of owner empties the whole
// cache.
void DetailCache::claimEpisodes(const Owner& owner) {
    if (episodesOwner_ == owner) return;
    episodes_.clear();
    episodesOwner_ = owner;
}

// Answers at once for a null series, an m3u source (from the index), a source without episodes
// (empty list) and a list that is cached and not stale. Everything else starts a fetch with a
// snapshot of the session, because the profile may change before the reply arrives.
QFuture<MediaList> DetailCache::loadSeriesEpisodes(const MediaItemPtr& series) {
    if (!series) return readyFuture(MediaList());
    const auto& profile = session_.profile();
    const QString seriesId = series->id();
    if (profile && profile->type == PlaylistType::m3u) return readyFuture(index_.episodesOf(seriesId));
    if (!isEpisodeSource(profile)) return readyFuture(MediaList());

    auto load = std::make_shared<EpisodeLoad>();
    load->series = series;
    load->seriesId = seriesId;
    load->profileId = profile->id;
    load->generation = session_.profileGeneration();
    load->epoch = epoch_;
    load->type = profile->type;
    load->endpoint = profile->endpoint;
    // A stale entry is passed over here but stays in the cache, where fallBackToCached can still
    // find it.
    if (episodesOwnedBy(load->profileId, load->generation)) {
        const CachedSeries* cached = episodes_.find(seriesId);
        if (cached && !cached->stale) return readyFuture(*cached->episodes);
    }
    return fetchEpisodes(load);
}

// Works in two waits: first the account from the store, then the episodes. Both source types end
// in the same settle step, so commit and fallback behave alike for them.
QFuture<MediaList> DetailCache::fetchEpisodes(const std::shared_ptr<EpisodeLoad>& load) {
    // The fetch's outcome: committed, or on failure the cached list of the same owner.
    auto settle = [this, load](QFuture<MediaList> fetched) {
        return thenOn(fetched, context_.get(), [this, load](QFuture<MediaList> done) -> QFuture<MediaList> {
            MediaList episodes;
            try {
                // Reading the result rethrows a failed fetch. Only this read is inside the try, so
                // an error thrown by the commit is not mistaken for a failed fetch.
                episodes = done.result();
            } catch (...) {
                return fallBackToCached(*load, std::current_exception());
            }
            return readyFuture(commitEpisodes(*load, episodes));
        });
    };
    if (load->type == PlaylistType::stb) {
        return thenOn(store_.requireStbCredentials(load->profileId), context_.get(),
                      [this, load, settle](QFuture<StbCredentials> done) -> QFuture<MediaList> {
                          const StbCredentials account = done.result();
                          // The source may have changed while the account was read. An outdated
                          // load then ends with an empty list and sends no request.
                          if (!isCurrent(load->profileId, load->generation, load->epoch))
                              return readyFuture(MediaList());
                          return settle(stalker_().loadEpisodes(StalkerAccount{account.portal, account.mac},
                                                                load->profileId, load->series));
                      });
    }
    return thenOn(store_.requireCredentials(load->profileId), context_.get(),
                  [this, load, settle](QFuture<SourceCredentials> done) -> QFuture<MediaList> {
                      const SourceCredentials account = done.result();
                      if (!isCurrent(load->profileId, load->generation, load->epoch)) return readyFuture(MediaList());
                      // The server is asked by its own number, so the id "series-42" is sent as
                      // "42". The endpoint comes from the snapshot, which keeps it paired with the
                      // account just read.
                      return settle(xtream_.loadSeriesEpisodes(load->endpoint, account.username, account.password,
                                                               withoutFirst(load->seriesId, u"series-")));
                  });
}

// Gives the cached list even when it is stale, as an older list is more use than an error. Without
// one, or when the load is outdated, the original exception goes on to the caller.
QFuture<MediaList> DetailCache::fallBackToCached(const EpisodeLoad& load, std::exception_ptr error) const {
    if (isCurrent(load.profileId, load.generation, load.epoch)) {
        if (auto cached = cachedEpisodesOf(load.profileId, load.seriesId)) return readyFuture(std::move(*cached));
    }
    return failedFuture<MediaList>(std::move(error));
}

// Turns a reply into the list that is cached, indexed and returned. Nothing is changed until the
// load is known to be current and its series is still in the index.
MediaList DetailCache::commitEpisodes(const EpisodeLoad& load, const MediaList& fetched) {
    if (!isCurrent(load.profileId, load.generation, load.epoch)) return {};
    // The series may have left the catalog during the fetch. Committing its episodes would then
    // leave them without a parent in the index.
    const MediaItemPtr held = index_.byId(load.seriesId);
    if (!held || held->kind() != MediaKind::series) return {};

    bool parentsChanged = false;
    // The map from episode to series belongs to a profile, not to a generation, so it survives a
    // new generation of the same profile. Dropping entries of another profile counts as a change
    // only if there were some.
    if (parentsOwner_ != load.profileId) {
        parentsChanged = !seriesOfEpisode_.isEmpty();
        seriesOfEpisode_.clear();
        parentsOwner_ = load.profileId;
    }
    MediaList episodes;
    episodes.reserve(fetched.size());
    for (const MediaItemPtr& fetchedEpisode : fetched) {
        if (!fetchedEpisode) continue;
        // Only fields that differ are set, so an episode that is already right keeps its shared
        // object instead of being copied.
        MediaItemChanges changes;
        if (fetchedEpisode->kind() != MediaKind::episode) changes.kind = MediaKind::episode;
        if (fetchedEpisode->parentId() != load.seriesId) changes.parentId = load.seriesId;
        if (load.type == PlaylistType::xtream) {
            // A reference that playback completes from the secure store: no credentials in the list.
            const QString reference = QStringLiteral("oxlen-xtream://series/") +
                                      withoutFirst(fetchedEpisode->id(), u"episode-") + QLatin1Char('.') +
                                      downloadExtensionFor(fetchedEpisode->url());
            // For the id "episode-77" and the extension mkv the reference ends in "77.mkv". An
            // episode that already carries it needs no change.
            if (fetchedEpisode->url() != reference) changes.url = reference;
        }
        const bool unchanged = !changes.kind && !changes.parentId && !changes.url;
        MediaItemPtr episode = unchanged ? fetchedEpisode : makeItem(fetchedEpisode->copyWith(changes));
        const QString episodeId = episode->id();
        const auto known = seriesOfEpisode_.constFind(episodeId);
        // An episode that is known under a different series is moved to this one, and that also
        // counts as a change.
        if (known == seriesOfEpisode_.cend() || *known != load.seriesId) {
            seriesOfEpisode_.insert(episodeId, load.seriesId);
            parentsChanged = true;
        }
        episodes.push_back(std::move(episode));
    }

    // Claiming comes before storing: for a new owner it clears the cache, which would wipe the
    // entry set on the next line if the order were reversed.
    claimEpisodes({load.profileId, load.generation});
    episodes_.set(load.seriesId, {std::make_shared<const MediaList>(episodes), false});
    ++episodeRevision_;

    // A fetch that brings back the same episodes leaves the index alone and causes no catalog
    // write.
    if (!sameEpisodes(index_.episodesOf(load.seriesId), episodes)) {
        index_.replaceEpisodesOf(load.seriesId, episodes);
        scheduleEpisodePersist({load.profileId, load.generation, load.epoch});
    }
    // Raised last, when cache, index and parent map agree, so that a listener reading back sees
    // the new state. A reply that adds no parent link raises nothing.
    if (parentsChanged && notify_) notify_();
    return episodes;
}

// Order counts. Shared objects are equal by pointer, which skips the costly JSON comparison; a
// null entry matches only another null.
bool DetailCache::sameEpisodes(const MediaList& a, const MediaList& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (!a[i] || !b[i] || a[i]->toJson() != b[i]->toJson()) return false;
    }
    return true;
}

// No value means that the owner does not match or the series is not cached. Stale lists are given
// too.
std::optional<MediaList> DetailCache::cachedEpisodesOf(const QString& profileId, const QString& seriesId) const {
    if (!episodesOwnedBy(profileId, session_.profileGeneration())) return std::nullopt;
    const CachedSeries* cached = episodes_.find(seriesId);
    if (!cached) return std::nullopt;
    return *cached->episodes;
}

// Differs from cachedEpisodesOf for a series that is not cached: with the right owner it gives an
// empty list, so no value means solely that the owner does not match.
std::optional<MediaList> DetailCache::cachedEpisodesIfCurrent(const QString& profileId, const QString& seriesId) const {
    if (!episodesOwnedBy(profileId, session_.profileGeneration())) return std::nullopt;
    const CachedSeries* cached = episodes_.find(seriesId);
    return cached ? *cached->episodes : MediaList();
}

// Adds to the watched ids the series of each watched episode learned from a fetch: with
// "episode-77" known under "series-42", a set holding the first also gains the second. Ids without
// a known series stay as they are.
QSet<QString> DetailCache::withDynamicEpisodeParents(const QSet<QString>& watched, const QString& profileId) const {
    if (seriesOfEpisode_.isEmpty() || parentsOwner_ != profileId) return watched;
    QSet<QString> out = watched;
    for (const QString& id : watched) {
        const auto series = seriesOfEpisode_.constFind(id);
        if (series != seriesOfEpisode_.cend()) out.insert(*series);
    }
    return out;
}

// ---- Catalog loads and refreshes ----

void DetailCache::rebuildFromCatalog(const MediaList& items, const QString& profileId, int profileGeneration) {
    // The owner is set directly, as the cache has just been emptied. The map from episode to
    // series is not touched.
    episodes_.clear();
    episodesOwner_ = Owner{profileId, profileGeneration};

    // A start runs this over the whole catalog on the event loop, where it is bound by reading
    // each episode's scattered text block. So the list is read once, in chunks on the workers: a
    // chunk groups its own episodes by the stored bytes of their parent ids, in the order it first
    // meets each series, and copies each group's parent id into one buffer of its own. A series'
    // episodes mostly follow each other, so most episodes are matched against the one before
    // without a lookup. Joining the groups chunk by chunk keeps the catalog order of series and of
    // episodes and reads only those buffers; the ids are made here, where the cache reads them next.
    constexpr qsizetype kChunk = 1024;
    // How many items ahead the text is requested. The request stays within the chunk, so the first
    // items of the next one are left to its own task.
    constexpr qsizetype kPrefetchAhead = 8;
    // The parent id is kept as an offset, not a pointer, because the buffer may move as further
    // ids are appended.
    struct Group {
        qsizetype offset = 0;
        qsizetype length = 0;
        std::shared_ptr<MediaList> episodes;
    };
    struct Chunk {
        QByteArray parents;
        std::vector<Group> groups;
        QByteArrayView parentOf(const Group& group) const {
            return QByteArrayView(parents.constData() + group.offset, group.length);
        }
    };
    const qsizetype n = qsizetype(items.size());
    // Rounded up: 1024 items make one chunk and 1025 make two. An empty list still gets one, which
    // stays without groups.
    std::vector<Chunk> chunks(std::size_t(std::max<qsizetype>(1, (n + kChunk - 1) / kChunk)));
    parallelFor(n, kChunk, [&](qsizetype begin, qsizetype end) {
        // Each task writes to its own chunk alone, so no lock is needed. The index relies on tasks
        // starting at multiples of the chunk size.
        Chunk& chunk = chunks[std::size_t(begin / kChunk)];
        // Views of the items' own bytes, which outlive the chunk.
        QHash<QByteArrayView, MediaList*> groupOf;
        QByteArrayView lastParent;
        MediaList* last = nullptr;
        for (qsizetype i = begin; i < end; ++i) {
            if (i + kPrefetchAhead < end) items[std::size_t(i + kPrefetchAhead)]->prefetchTexts();
            const MediaItemPtr& item = items[std::size_t(i)];
            if (item->kind() != MediaKind::episode) continue;
            const auto parent = item->parentIdUtf8();
            if (!parent) continue;
            // The test for a missing group is needed as well: an empty parent id equals the
            // initial view and would otherwise be taken for the previous episode's.
            if (!last || *parent != lastParent) {
                MediaList*& slot = groupOf[*parent];
                if (!slot) {
                    chunk.groups.push_back({chunk.parents.size(), parent->size(), std::make_shared<MediaList>()});
                    chunk.parents.append(*parent);
                    // Points at the list itself, which stays in place when the vector of groups
                    // grows and moves its elements.
                    slot = chunk.groups.back().episodes.get();
                }
                last = slot;
                lastParent = *parent;
            }
            last->push_back(item);
        }
    });
    // An upper bound used for reserving: a series that spans two chunks is counted twice.
    std::size_t count = 0;
    for (const Chunk& chunk : chunks) count += chunk.groups.size();
    QHash<QByteArrayView, MediaList*> joined;
    joined.reserve(qsizetype(count));
    std::vector<std::pair<QByteArrayView, Group*>> ordered;
    ordered.reserve(count);
    // If chunk 0 holds A with e1 and e2 and B with e3, and chunk 1 holds B with e4 and C with e5,
    // the result is A, B, C, with B holding e3, e4. From here on the chunks must not change, as
    // the keys are views into their buffers.
    for (Chunk& chunk : chunks) {
        for (Group& group : chunk.groups) {
            const QByteArrayView parent = chunk.parentOf(group);
            MediaList*& into = joined[parent];
            if (!into) {
                into = group.episodes.get();
                ordered.emplace_back(parent, &group);
            } else {
                into->insert(into->end(), std::make_move_iterator(group.episodes->begin()),
                             std::make_move_iterator(group.episodes->end()));
            }
        }
    }
    episodes_.reserve(ordered.size());
    // The lists are handed over without copying. They start out stale, so opening a series fetches
    // it once while the catalog's episodes remain as fallback.
    for (const auto& [parent, group] : ordered)
        episodes_.set(QString::fromUtf8(parent), {std::move(group->episodes), true});
    ++episodeRevision_;
}

// The pointers collected here lead into the cache and hold only until an entry is added or
// removed.
void DetailCache::findCachedSeries(const MediaList& items, qsizetype begin, qsizetype end,
                                   std::vector<const CachedSeries*>& found) const {
    // Only series items are read beyond their kind; the cache is only read, from every chunk.
    for (qsizetype i = begin; i < end; ++i) {
        const MediaItem& item = *items[std::size_t(i)];
        if (item.kind() != MediaKind::series) continue;
        if (const CachedSeries* cached = episodes_.find(item.id())) found.push_back(cached);
    }
}

// Joins the chunks' findings into a set, so a series listed twice among the items counts once.
QSet<const DetailCache::CachedSeries*> DetailCache::presentSeries(const FoundSeries& found) {
    std::size_t count = 0;
    for (const auto& chunk : found) count += chunk.size();
    QSet<const CachedSeries*> present;
    present.reserve(qsizetype(count));
    for (const auto& chunk : found)
        for (const CachedSeries* series : chunk) present.insert(series);
    return present;
}

QSet<const DetailCache::CachedSeries*> DetailCache::cachedSeriesIn(const MediaList& items) const {
    const qsizetype n = qsizetype(items.size());
    // One result list per chunk keeps the tasks from writing to the same vector.
    FoundSeries found(static_cast<std::size_t>((n + kFindChunk - 1) / kFindChunk));
    parallelFor(n, kFindChunk, [&](qsizetype begin, qsizetype end) {
        findCachedSeries(items, begin, end, found[std::size_t(begin / kFindChunk)]);
    });
    return presentSeries(found);
}

// Appends the cached episodes of the series found in the items, leaving the items themselves in
// their order. With another owner, an empty cache or no matching series the list comes back as it
// was given.
MediaList DetailCache::mergeWithEpisodes(MediaList items, const QString& profileId, int profileGeneration) const {
    if (!episodesOwnedBy(profileId, profileGeneration) || episodes_.empty() || items.empty()) return items;
    // The merged list is written once, on the workers. Its room, for every cached episode, is made
    // by the first task while the others look for the series of `items`: memory written for the
    // first time costs about as much as that search. Room left over stays unused at the end.
    const qsizetype n = qsizetype(items.size());
    const qsizetype chunks = (n + kFindChunk - 1) / kFindChunk;
    FoundSeries found(static_cast<std::size_t>(chunks));
    MediaList merged;
    // Task 0 makes the room and task t searches chunk t - 1. For 5000 items there are 3 chunks and
    // 4 tasks, and task 3 reads items 4096 to 4999.
    parallelFor(chunks + 1, 1, [&](qsizetype task, qsizetype) {
        if (task > 0) {
            const qsizetype begin = (task - 1) * kFindChunk;
            findCachedSeries(items, begin, std::min(n, begin + kFindChunk), found[std::size_t(task - 1)]);
            return;
        }
        std::size_t room = items.size();
        for (const auto& entry : episodes_) room += entry.second.episodes->size();
        merged.resize(room);
    });
    const QSet<const CachedSeries*> present = presentSeries(found);
    // The items have only been read so far, so they can still be returned whole.
    if (present.isEmpty()) return items;

    std::vector<const MediaList*> lists;
    std::vector<std::size_t> offsets;
    lists.reserve(std::size_t(present.size()));
    offsets.reserve(std::size_t(present.size()));
    std::size_t end = items.size();
    // Fixes the place of each list before the parallel copy. With 5000 items and lists of 10 and 4
    // episodes the offsets are 5000 and 5010, and the end is 5014.
    for (const auto& entry : episodes_) {
        if (!present.contains(&entry.second)) continue;
        lists.push_back(entry.second.episodes.get());
        offsets.push_back(end);
        end += lists.back()->size();
    }
    // A task moves one chunk of the items over or copies a run of lists.
    constexpr std::size_t kListsPerTask = 512;
    const qsizetype listTasks = qsizetype((lists.size() + kListsPerTask - 1) / kListsPerTask);
    // The target ranges do not overlap, so the tasks need no lock. Items are moved because this
    // function owns them; episode lists are copied because the cache keeps them.
    parallelFor(chunks + listTasks, 1, [&](qsizetype task, qsizetype) {
        if (task < chunks) {
            const qsizetype begin = task * kFindChunk;
            std::move(items.begin() + begin, items.begin() + std::min(n, begin + kFindChunk), merged.begin() + begin);
            return;
        }
        // 600 lists make two tasks, the first for lists 0 to 511 and the second for 512 to 599.
        const std::size_t first = std::size_t(task - chunks) * kListsPerTask;
        for (std::size_t k = first; k < std::min(lists.size(), first + kListsPerTask); ++k)
            std::copy(lists[k]->begin(), lists[k]->end(), merged.begin() + qsizetype(offsets[k]));
    });
    merged.resize(end);
    return merged;
}

// Keeps the lists of series that the refreshed catalog still has, as stale fallbacks, and removes
// the rest. Raising the epoch makes loads under way end without committing, and a waiting save,
// tied to the old epoch, is cancelled.
void DetailCache::invalidateAfterRefresh(const MediaList& items) {
    for (auto& entry : episodes_) entry.second.stale = true;
    ++epoch_;
    cancelEpisodePersist();
    if (!episodes_.empty()) {
        const QSet<const CachedSeries*> present = cachedSeriesIn(items);
        // The ids are gathered first and removed afterwards, since removing during the loop would
        // disturb both the iteration and the entry addresses being compared.
        QStringList gone;
        for (const auto& entry : episodes_)
            if (!present.contains(&entry.second)) gone.append(entry.first);
        for (const QString& id : std::as_const(gone)) episodes_.remove(id);
    }
    ++episodeRevision_;
}

// Leaves the cache without an owner, so lookups find nothing until a load claims it again. Details
// are not cleared here but by claimDetails when their owner changes.
void DetailCache::reset() {
    seriesOfEpisode_.clear();
    parentsOwner_.reset();
    episodes_.clear();
    episodesOwner_.reset();
    ++episodeRevision_;
    cancelEpisodePersist();
}

// ---- The catalog save after new episodes ----

void DetailCache::scheduleEpisodePersist(const PendingPersist& pending) {
    // Holds a single request: a newer one replaces it, so several series opened within the delay
    // lead to one save of the whole catalog.
    pendingPersist_ = pending;
    persistTimer_->arm(kPersistDelayMs, [this] { guarded([this] { persistNow(); }); });
}

QFuture<void> DetailCache::flushEpisodePersist() {
    return persistNow();
}

void DetailCache::cancelEpisodePersist() {
    persistTimer_->disarm();
    pendingPersist_.reset();
}

// Shared by the timer and the flush. The request is taken out before the save starts, so the two
// cannot save it twice; with nothing waiting the future is already complete.
QFuture<void> DetailCache::persistNow() {
    persistTimer_->disarm();
    if (!pendingPersist_) return doneFuture();
    const PendingPersist pending = *pendingPersist_;
    pendingPersist_.reset();
    return runPersist(pending);
}

// Refuses during a reset, after a change of profile, generation or epoch, and for an empty index,
// which would otherwise overwrite the stored catalog with nothing.
bool DetailCache::persistWanted(const PendingPersist& pending) const {
    const auto& profile = session_.profile();
    return session_.resetDepth() == 0 && isEpisodeSource(profile) && profile->id == pending.profileId &&
           session_.profileGeneration() == pending.generation && epoch_ == pending.epoch && !index_.items()->empty();
}

QFuture<void> DetailCache::runPersist(const PendingPersist& pending) {
    // The job waits in the catalog store's queue and may run after this cache is gone. The guarded
    // pointer is tested before any member is used.
    QPointer<QObject> alive(context_.get());
    QFuture<void> job = catalogStore_.enqueue([this, alive, pending]() -> QFuture<void> {
        if (!alive || !persistWanted(pending)) return doneFuture();
        // The account whose path segments the file hides, as every catalog save stores it. Asked
        // again after the read: a switch, a refresh or a reset may have begun meanwhile.
        return thenOn(store_.catalogAccount(pending.profileId), context_.get(),
                      [this, pending](QFuture<SourceCredentials> account) -> QFuture<void> {
                          const SourceCredentials credentials = account.result();
                          if (!persistWanted(pending)) return doneFuture();
                          // The list is taken after the account was read, so the save includes
                          // episodes that arrived during that wait.
                          MediaList items = *index_.items();
                          if (session_.profile()->type == PlaylistType::xtream)
                              items = sanitizeCachedXtream(std::move(items));
                          return store_.saveCatalog(pending.profileId, items, credentials);
                      });
    });
    // A failed save is dropped: the next refresh or episode load saves again.
    return drop(job, context_.get(), logLibrary(), "saving the catalog with its episodes");
}

// ---- Details ----

void DetailCache::claimDetails(const Owner& owner) {
    // The three maps are cleared together: a failure time left behind would apply to a title of
    // the next owner with the same id.
    if (detailsOwner_ == owner) return;
    xtreamDetails_.clear();
    failedAtMs_.clear();
    stalkerDetails_.clear();
    detailsOwner_ = owner;
}

// No value means that details do not apply to this item or source. A future holding no value means
// that they apply but none were found.
std::optional<QFuture<DetailCache::Details>> DetailCache::loadXtreamDetails(const MediaItemPtr& item) {
    const auto& profile = session_.profile();
    if (!item || !profile) return std::nullopt;
    if (profile->type == PlaylistType::stb) return stalkerDetails(item);
    if (profile->type == PlaylistType::xtream) return xtreamDetails(item);
    return std::nullopt;
}

DetailCache::Details DetailCache::detailsFromPortalItem(const MediaItem& item) {
    XtreamDetails details;
    details.plot = item.description();
    details.genre = item.genre();
    details.durationSeconds = clockSeconds(item.duration());
    // Rounded to the nearest minute: 89 seconds give 1 and 90 give 2.
    if (details.durationSeconds) details.runtimeMinutes = std::llround(double(*details.durationSeconds) / 60.0);
    details.cast = item.cast();
    details.director = item.director();
    details.releaseDate = item.year();
    if (details.isEmpty()) return std::nullopt;
    return details;
}

// Builds the details from the catalog item itself, without asking the portal, so the future is
// always complete.
std::optional<QFuture<DetailCache::Details>> DetailCache::stalkerDetails(const MediaItemPtr& item) {
    const QString id = item->id();
    const bool qualifies = (item->kind() == MediaKind::movie && id.startsWith(u"stb-movie-")) ||
                           (item->kind() == MediaKind::series && id.startsWith(u"stb-series-"));
    if (!qualifies) return std::nullopt;
    claimDetails({session_.profileId(), session_.profileGeneration()});
    MediaItemPtr source = item;
    // The index's item is preferred over the caller's, which may be an older copy, provided it is
    // of the same kind.
    if (MediaItemPtr held = index_.byId(id); held && held->kind() == item->kind()) source = std::move(held);
    const auto cached = stalkerDetails_.constFind(id);
    // Compared by identity: once the index holds a new object for the id, the details are built
    // again.
    if (cached != stalkerDetails_.cend() && cached->builtFrom == source) return readyFuture(cached->details);
    Details details = detailsFromPortalItem(*source);
    stalkerDetails_.insert(id, {source, details});
    return readyFuture(std::move(details));
}

// Caches the future rather than the finished details, so a second request during a fetch joins it
// instead of starting another.
std::optional<QFuture<DetailCache::Details>> DetailCache::xtreamDetails(const MediaItemPtr& item) {
    QStringView prefix;
    if (item->kind() == MediaKind::movie) prefix = u"movie-";
    if (item->kind() == MediaKind::series) prefix = u"series-";
    const QString id = item->id();
    // Refuses other kinds, ids without the kind's prefix, and a bare "movie-", which leaves no
    // server id to ask for.
    if (prefix.isEmpty() || !id.startsWith(prefix) || id.size() == prefix.size()) return std::nullopt;

    const Owner owner{session_.profileId(), session_.profileGeneration()};
    claimDetails(owner);
    const auto failed = failedAtMs_.constFind(id);
    // After the retry delay both the failure and its empty result are removed, so the lookup below
    // misses and a new fetch starts. Before that the empty result is returned.
    if (failed != failedAtMs_.cend() && clock_.nowMs() - *failed >= kFailureRetryMs) {
        failedAtMs_.erase(failed);
        xtreamDetails_.remove(id);
    }
    if (const auto cached = xtreamDetails_.constFind(id); cached != xtreamDetails_.cend()) return *cached;
    QFuture<Details> fetch = fetchXtreamDetails(item, id.mid(prefix.size()), owner);
    xtreamDetails_.insert(id, fetch);
    return fetch;
}

QFuture<DetailCache::Details> DetailCache::fetchXtreamDetails(const MediaItemPtr& item, const QString& serverId,
                                                              const Owner& owner) {
    const QString itemId = item->id();
    const MediaKind kind = item->kind();
    // Copied now, because the session may have another profile, or none, when the continuation
    // runs.
    const QString endpoint = session_.profile()->endpoint;
    auto ownerCurrent = [this, owner] {
        return session_.profileId() == owner.profileId && session_.profileGeneration() == owner.generation;
    };
    QFuture<Details> fetched =
        thenOn(store_.requireCredentials(owner.profileId), context_.get(),
               [this, ownerCurrent, endpoint, serverId, kind](QFuture<SourceCredentials> done) -> QFuture<Details> {
                   const SourceCredentials account = done.result();
                   if (!ownerCurrent()) return readyFuture(Details());
                   return thenOn(xtream_.loadDetails(endpoint, account.username, account.password, serverId, kind),
                                 context_.get(), [ownerCurrent](QFuture<XtreamDetails> reply) -> Details {
                                     XtreamDetails details = reply.result();
                                     // The owner is checked again after the server's reply. An
                                     // empty reply gives no value but is not a failure, so it
                                     // stays cached without a retry while the owner remains.
                                     if (!ownerCurrent() || details.isEmpty()) return std::nullopt;
                                     return details;
                                 });
               });
    // Never fails toward the caller: a failure gives nothing and holds back new fetches.
    return thenOn(fetched, context_.get(), [this, itemId, owner](QFuture<Details> done) -> Details {
        try {
            return done.result();
        } catch (...) {
            recordDetailFailure(itemId, owner);
            return std::nullopt;
        }
    });
}

// A failure that arrives after a change of owner is ignored, as the new owner may have a title
// with the same id that should still be fetched.
void DetailCache::recordDetailFailure(const QString& itemId, const Owner& owner) {
    if (detailsOwner_ == owner) failedAtMs_.insert(itemId, clock_.nowMs());
}

}  // namespace oxlen
