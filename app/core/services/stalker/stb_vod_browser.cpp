/*
 * Pages portal movies and series into the catalog index on demand and builds the list views that
 * screens read. A run begins in start, which creates one section per kind and loads its categories
 * and first page; view and loadMore then pick a list, mayFetch decides whether it may ask, and
 * fetch, fetchPage and applyPage carry one page through to upsert. Waiting steps carry the
 * generation number of their run and test it with owns when they wake, so endRun can disown them
 * all by raising that number. A list's version counter tells view when its cached result is out of
 * date. Changes to the catalog arm one delayed save, which flushPersist performs for the run that
 * armed it.
 */
#include "core/services/stalker/stb_vod_browser.h"

#include "core/services/stalker/stalker_cancel.h"
#include "core/services/storage/storage_failure.h"
#include "core/services/xtream/source_error.h"
#include "core/util/log.h"

#include <QByteArray>

#include <exception>
#include <utility>

namespace oxlen {

namespace {

// The run that asked for a result ended while it waited.
struct NotOwned : std::exception {
    const char* what() const noexcept override { return "not owned"; }
};

// The flag means "this section failed". loadSection gives true only for a real failure in a run
// that is still owned, and a throw here counts as no failure.
bool failedFlag(const QFuture<bool>& done) {
    try {
        return done.result();
    } catch (...) {
        return false;
    }
}

// The stored forms differ. Equal items can hold their texts in differently shared blocks, so
// unequal bytes are checked again through the JSON form.
bool differs(const MediaItem& a, const MediaItem& b) {
    return !(a == b) && a.toJson() != b.toJson();
}

// Lists over the whole portal use this one pseudo category, so they are exhausted as soon as their
// single category ends.
const QStringList kAllCategories{QStringLiteral("*")};

// A failure's stable code only: messages of other errors may carry addresses.
QString failureCode(const std::exception_ptr& error) {
    // Rethrowing is the way to sort a stored exception by type; anything that is not a SourceError
    // ends in the fixed code below.
    try {
        std::rethrow_exception(error);
    } catch (const SourceError& e) {
        return e.code();
    } catch (...) {
    }
    return QStringLiteral("unexpected");
}

}  // namespace

// The paging position, collected ids and cached view of one lazy list. It walks its categories in
// order, page by page, with at most one request under way.
struct StbVodBrowser::List {
    QStringList categoryIds;
    std::optional<QString> search;
    std::optional<QString> group;
    // Index and page name the next request, not the last answer: after page 1 of 3 in the first
    // category they read 0 and 2. They move only when a page is applied, so a failed or cancelled
    // request is repeated from the same place.
    int categoryIndex = 0;
    int page = 1;
    // Ids met in the current category only, used to notice its end. `known` spans the whole list
    // and keeps an item found in two categories from being listed twice.
    QSet<QString> seenIds;
    QStringList order;
    QSet<QString> known;
    bool loaded = false;
    // New items in visible groups from the latest page alone, not a running total.
    int visibleAdded = 0;
    int emptyStreak = 0;
    CancelToken listCancel;
    bool loading = false;
    bool failed = false;
    bool exhausted = false;
    // Must grow with every change to the state a view shows, or view goes on handing out the old
    // cached one.
    int version = 0;
    StbBrowseViewPtr cachedView;
    int viewVersion = -1;
    int viewIndexRevision = -1;
    bool viewPending = false;

    // True until a first request starts, and again when that request is cancelled before any page
    // was applied, so the next view asks anew.
    bool fresh() const { return !loaded && !loading && !failed && !exhausted; }
};

// One kind's categories and the lists opened on them. Lists are shared pointers because a waiting
// request may outlive the list's place in the section.
struct StbVodBrowser::Section {
    MediaKind kind = MediaKind::movie;
    std::optional<StbSectionStatus> status = StbSectionStatus::loading;
    QString portalType;
    QList<StalkerVodCategory> categories;
    QHash<QString, QString> titles;
    QStringList groups;
    // Set while the categories come from the previous run of the same source; it lets group lists
    // fetch before the reload has answered.
    bool carriedOver = false;
    ListPtr allItems;
    QHash<QString, ListPtr> byGroup;
    QList<QPair<QString, ListPtr>> bySearch;  // oldest first

    // The containers are iterated directly, so `fn` must not add or remove lists.
    template <class F>
    void forEachList(F&& fn) const {
        if (allItems) fn(*allItems);
        for (const ListPtr& list : byGroup) fn(*list);
        for (const auto& entry : bySearch) fn(*entry.second);
    }
};

StbVodBrowser::StbVodBrowser(CatalogStore& catalogStore, CatalogIndex& catalogIndex, GroupHiddenTest isGroupHidden,
                             Notify notify, const AppSession& session, PortalGetter portal, LocalStore& localStore,
                             Timers& timers)
    : catalogStore_(catalogStore),
      catalogIndex_(catalogIndex),
      isGroupHidden_(std::move(isGroupHidden)),
      notify_(std::move(notify)),
      session_(session),
      portal_(std::move(portal)),
      localStore_(localStore),
      persistTimer_(timers.oneShot()) {}

StbVodBrowser::~StbVodBrowser() {
    // A save still waiting for its delay is dropped here, not written; flushPersist has to be
    // called earlier to keep it.
    persistTimer_->disarm();
    cancelSignal_.cancel();
}

const StbBrowseViewPtr& StbVodBrowser::missingView() {
    // One shared instance, so comparing views by identity sees no change between two missing
    // lists.
    static const StbBrowseViewPtr view = std::make_shared<const StbBrowseView>(StbBrowseView{{}, false, false, true});
    return view;
}

// ---- Ownership ----------------------------------------------------------------------------

bool StbVodBrowser::isActiveStb(const std::optional<QString>& profileId) const {
    const auto& active = session_.profile();
    return profileId && active && active->id == *profileId && active->type == PlaylistType::stb;
}

// Checks the run, the absence of a reset, the active source and the session's own generation. The
// last one disowns the run when the session has moved on even though the same profile id is
// active.
bool StbVodBrowser::owns(int generation) const {
    return generation == generation_ && session_.resetDepth() < 1 && isActiveStb(profileId_) &&
           session_.profileGeneration() == profileGeneration_;
}

// Tells whether the section still holds exactly this list. An evicted search, or a group list
// cleared by sectionLoaded, fails the test although the waiting request keeps the object alive.
bool StbVodBrowser::isCurrent(const SectionPtr& section, const ListPtr& list) const {
    if (sectionOfKind(section->kind) != section) return false;
    if (list->search) {
        for (const auto& entry : section->bySearch)
            if (entry.first == *list->search) return entry.second == list;
        return false;
    }
    if (list->group) return section->byGroup.value(*list->group) == list;
    return section->allItems == list;
}

StbVodBrowser::SectionPtr StbVodBrowser::sectionOfKind(MediaKind kind) const {
    const auto it = sections_.find(kind);
    return it == sections_.end() ? nullptr : it->second;
}

// Public queries come through here, so once another source is active the old sections are hidden
// even before stop has cleared them.
StbVodBrowser::SectionPtr StbVodBrowser::sectionFor(MediaKind kind) const {
    return isActiveStb(profileId_) ? sectionOfKind(kind) : nullptr;
}

// ---- Runs ---------------------------------------------------------------------------------

void StbVodBrowser::start(const QString& profileId) {
    // Copied before stop, which clears sections_.
    std::map<MediaKind, SectionPtr> kept;
    if (profileId_ && *profileId_ == profileId) kept = sections_;
    stop();
    // Returning here leaves the browser stopped with no profile id, which is how startAfterAdd
    // learns that nothing began.
    if (!isActiveStb(profileId) || session_.resetDepth() > 0) return;
    profileId_ = profileId;
    profileGeneration_ = session_.profileGeneration();
    // Read after stop, because endRun has just raised the number.
    const int generation = generation_;

    for (const MediaKind kind : {MediaKind::movie, MediaKind::series}) {
        auto section = std::make_shared<Section>();
        section->kind = kind;
        section->portalType = kind == MediaKind::movie ? QStringLiteral("vod") : QStringLiteral("series");
        // Only a ready section, one without a status, hands its categories on. Its lists are not
        // carried over, so paging begins again at page 1.
        if (const auto it = kept.find(kind); it != kept.end() && !it->second->status) {
            section->portalType = it->second->portalType;
            section->categories = it->second->categories;
            section->titles = it->second->titles;
            section->groups = it->second->groups;
            section->carriedOver = true;
        }
        sections_[kind] = section;
    }
    notify_();

    // Both loads are started before either is waited for, so they overlap; the nested
    // continuations only collect the two results.
    const QFuture<bool> movies = loadSection(sections_[MediaKind::movie], generation);
    const QFuture<bool> series = loadSection(sections_[MediaKind::series], generation);
    thenOn(movies, &context_, [this, series, generation](QFuture<bool> moviesDone) {
        const bool moviesFailed = failedFlag(moviesDone);
        thenOn(series, &context_, [this, generation, moviesFailed](QFuture<bool> seriesDone) {
            const bool seriesFailed = failedFlag(seriesDone);
            // An ended run does not answer the announcement itself; stop completes it with an
            // empty set.
            if (!owns(generation)) return;
            // Read from the member now because startAfterAdd fills it only after start has
            // returned.
            Kinds kinds = addMissing_;
            if (moviesFailed) kinds.insert(MediaKind::movie);
            if (seriesFailed) kinds.insert(MediaKind::series);
            completeAnnounce(kinds);
        });
    });
}

void StbVodBrowser::startAfterAdd(const QString& profileId, const Kinds& missing) {
    start(profileId);
    if (!profileId_ || *profileId_ != profileId) return;
    // Has to follow start, whose stop clears addMissing_ and completes any earlier promise.
    addMissing_ = missing;
    announcePromise_ = std::make_shared<QPromise<Kinds>>();
    announcePromise_->start();
    announcement_ = announcePromise_->future();
}

std::optional<QFuture<StbVodBrowser::Kinds>> StbVodBrowser::takeAnnouncement() {
    return std::exchange(announcement_, std::nullopt);
}

void StbVodBrowser::completeAnnounce(const Kinds& kinds) {
    // Does nothing when no announcement is armed, as after a plain start. The promise leaves the
    // member before it is completed, so it can be completed only once.
    if (!announcePromise_) return;
    const auto promise = std::exchange(announcePromise_, nullptr);
    promise->addResult(kinds);
    promise->finish();
}

void StbVodBrowser::endRun() {
    // Raised before the cancel, so anything the cancel wakes already fails owns.
    ++generation_;
    // The next run needs a token that has not fired, so the old one is swapped out before it is
    // cancelled.
    const CancelToken old = std::exchange(cancelSignal_, CancelToken());
    old.cancel();
    persistTimer_->disarm();
    // With this empty, flushPersist finds nothing to save; a caller that wants the pending changes
    // stored must flush before ending the run.
    persistGeneration_.reset();
}

void StbVodBrowser::pause() {
    endRun();
    // The new generation_ itself still passes owns, so this flag is what holds back new requests,
    // through mayFetch and retrySections. Only stop clears it, which start calls first.
    paused_ = true;
    for (const auto& entry : sections_) {
        entry.second->forEachList([](List& list) {
            // Idle lists keep their version and with it their cached view. For the others the late
            // answer finds loading already false, and release then does nothing.
            if (!list.loading) return;
            list.loading = false;
            ++list.version;
        });
    }
}

void StbVodBrowser::stop() {
    endRun();
    sections_.clear();
    profileId_.reset();
    paused_ = false;
    // Whoever waits for the announcement gets an empty set instead of waiting forever, and finds
    // the browser already cleared.
    completeAnnounce({});
    addMissing_.clear();
}

void StbVodBrowser::reset() {
    stop();
    announcement_.reset();
    progressProfileId_.reset();
    progressPercent_.reset();
    // Zero means no refresh. nextProgressId_ is not set back, so a callback from before the reset
    // cannot match a later refresh.
    progressId_ = 0;
}

// ---- Sections -----------------------------------------------------------------------------

QFuture<bool> StbVodBrowser::loadSection(const SectionPtr& section, int generation) {
    // Copied because stop may clear the member while the credentials are awaited.
    const QString profileId = *profileId_;
    auto loaded = thenOn(
        localStore_.requireStbCredentials(profileId), &context_,
        [this, section, generation, profileId](QFuture<StbCredentials> done) {
            const StbCredentials account = done.result();
            // The run may have ended during the wait. Past this test cancelSignal_ is known to be
            // this run's token and not a successor's.
            if (!owns(generation)) throw NotOwned();
            return portal_().loadVodSection({account.portal, account.mac}, cancelSignal_, section->kind, profileId);
        });
    return thenOn(loaded, &context_, [this, section, generation](QFuture<StalkerVodSection> done) {
        try {
            const StalkerVodSection result = done.result();
            if (!owns(generation)) return false;
            return sectionLoaded(section, result, generation);
        } catch (const StalkerCancelled&) {
            return false;
        } catch (const NotOwned&) {
            return false;
        } catch (...) {
            // A failure arriving after the run ended belongs to nobody, so it neither marks the
            // section nor counts for the announcement.
            if (!owns(generation)) return false;
            qCWarning(logStalker) << "portal section failed:" << mediaKindName(section->kind)
                                  << failureCode(std::current_exception());
            section->status = StbSectionStatus::failed;
            section->carriedOver = false;
            notify_();
            return true;
        }
    });
}

bool StbVodBrowser::sectionLoaded(const SectionPtr& section, const StalkerVodSection& loaded, int generation) {
    // No status means ready. This must precede continueIfEmpty, since mayFetch refuses the
    // unfiltered list while the section is loading.
    section->status.reset();
    section->carriedOver = false;
    section->portalType = loaded.portalType;
    section->titles = loaded.titles;
    // Unchanged categories leave the group lists and their positions alone. Changed ones make the
    // category ids stored in those lists stale, so the lists are dropped and isCurrent rejects
    // their late answers.
    if (loaded.categories != section->categories || section->groups.isEmpty()) {
        section->categories = loaded.categories;
        QStringList groups;
        QSet<QString> seen;
        for (const auto& category : loaded.categories) {
            // Categories with equal titles form one group: ids 5 and 9 both titled "Drama" show as
            // one "Drama", and listFor gives its list both ids to page through in turn.
            if (seen.contains(category.title)) continue;
            seen.insert(category.title);
            groups.append(category.title);
        }
        section->groups = groups;
        section->byGroup.clear();
    }
    // The list may exist already, because view creates it while the section is still loading.
    if (!section->allItems) section->allItems = std::make_shared<List>(List{kAllCategories});
    const ListPtr all = section->allItems;
    // The page that came with the section serves as page 1 of the unfiltered list and saves a
    // request. A list that already has a position of its own is not moved; the items are only
    // merged into the index.
    if (all->fresh()) {
        applyPage(*section, *all, loaded.firstPage, generation);
        continueIfEmpty(section, all, generation);
    } else {
        upsert(section->kind == MediaKind::movie ? loaded.firstPage.movies : loaded.firstPage.series, generation);
    }
    notify_();
    return false;
}

bool StbVodBrowser::retrySections() {
    if (paused_ || !owns(generation_)) return false;
    bool restarted = false;
    for (const auto& entry : sections_) {
        const SectionPtr& section = entry.second;
        if (section->status != StbSectionStatus::failed) continue;
        // Set before the load starts, so a second call meanwhile does not start another.
        section->status = StbSectionStatus::loading;
        restarted = true;
        (void)loadSection(section, generation_);
    }
    if (restarted) notify_();
    return restarted;
}

std::optional<StbSectionStatus> StbVodBrowser::statusFor(MediaKind kind) const {
    // An empty result stands both for a ready section and for no section at all.
    const SectionPtr section = sectionFor(kind);
    return section ? section->status : std::nullopt;
}

QStringList StbVodBrowser::groupsOf(MediaKind kind) const {
    const SectionPtr section = sectionFor(kind);
    return section ? section->groups : QStringList();
}

// ---- Lists --------------------------------------------------------------------------------

StbVodBrowser::ListPtr StbVodBrowser::listFor(const SectionPtr& section, const std::optional<QString>& group,
                                              const QString& search) {
    // A search text that is long enough takes precedence over the group: its list covers the whole
    // portal and the group is ignored.
    const QString text = search.trimmed();
    if (text.size() < 2) {
        if (!group) {
            if (!section->allItems) section->allItems = std::make_shared<List>(List{kAllCategories});
            return section->allItems;
        }
        if (const auto it = section->byGroup.constFind(*group); it != section->byGroup.constEnd()) return *it;
        auto list = std::make_shared<List>();
        for (const auto& category : section->categories)
            if (category.title == *group) list->categoryIds.append(category.id);
        list->group = *group;
        section->byGroup.insert(*group, list);
        return list;
    }
    for (qsizetype i = 0; i < section->bySearch.size(); ++i) {
        if (section->bySearch[i].first != text) continue;
        // Moving a used search to the end makes the front the least recently used. With "aa",
        // "bb", "cc", "dd" kept, viewing "aa" and then searching "ee" evicts "bb".
        auto entry = section->bySearch.takeAt(i);
        section->bySearch.append(entry);
        return entry.second;
    }
    auto list = std::make_shared<List>(List{kAllCategories});
    list->search = text;
    // Eviction also fires the list's own token, which fetchPage links to the page under way.
    section->bySearch.append({text, list});
    while (section->bySearch.size() > kMaxSearchLists) section->bySearch.takeFirst().second->listCancel.cancel();
    return list;
}

bool StbVodBrowser::mayFetch(const Section& section, const List& list) const {
    // A failed list stays blocked until retry clears the flag; scrolling on does not repeat the
    // request.
    if (paused_ || list.loading || list.failed || list.exhausted) return false;
    if (!section.status) return true;
    // During a reload only group lists with carried-over categories may ask. The unfiltered list
    // waits, since sectionLoaded brings its first page.
    return *section.status == StbSectionStatus::loading && section.carriedOver && list.group.has_value();
}

void StbVodBrowser::fetch(const SectionPtr& section, const ListPtr& list) {
    // A group title that matches no category yields a list without ids. It ends here, because
    // fetchPage would index into an empty list.
    if (list->categoryIds.isEmpty()) {
        list->exhausted = true;
        ++list->version;
        return;
    }
    if (!owns(generation_)) return;
    // Set before the request goes out, so mayFetch refuses a second one for the same page.
    list->loading = true;
    ++list->version;
    fetchPage(section, list, generation_);
}

void StbVodBrowser::fetchPage(const SectionPtr& section, const ListPtr& list, int generation) {
    // Whichever fires first: the run's signal or the list's own (an evicted search).
    const CancelToken cancel;
    // The tokens are kept as copies because endRun replaces cancelSignal_, and the handlers must
    // be removed from the very tokens they were added to.
    const CancelToken runCancel = cancelSignal_;
    const CancelToken listCancel = list->listCancel;
    const auto runId = runCancel.onCancel([cancel] { cancel.cancel(); });
    const auto listId = listCancel.onCancel([cancel] { cancel.cancel(); });
    const QString category = list->categoryIds[list->categoryIndex];
    const int pageNumber = list->page;
    const QString profileId = *profileId_;

    auto loaded = thenOn(
        localStore_.requireStbCredentials(profileId), &context_,
        [this, section, list, generation, cancel, category, pageNumber, profileId](QFuture<StbCredentials> done) {
            const StbCredentials account = done.result();
            if (!owns(generation)) throw NotOwned();
            return portal_().loadVodPage({account.portal, account.mac}, cancel, category, list->group, pageNumber,
                                         profileId, list->search, section->titles, section->portalType);
        });
    thenOn(loaded, &context_,
           [this, section, list, generation, runCancel, runId, listCancel, listId](QFuture<StalkerVodPage> done) {
               // Done first and on every outcome; otherwise the run's token would gather one more
               // handler with each page.
               runCancel.remove(runId);
               listCancel.remove(listId);
               guarded([&] {
                   StalkerVodPage page;
                   try {
                       page = done.result();
                   } catch (const StalkerCancelled&) {
                       return release(section, list);
                   } catch (const NotOwned&) {
                       return release(section, list);
                   } catch (...) {
                       // The failure of an ended run or a dropped list is neither logged nor
                       // shown.
                       if (!owns(generation) || !isCurrent(section, list)) return release(section, list);
                       qCWarning(logStalker) << "portal page failed:" << mediaKindName(section->kind)
                                             << failureCode(std::current_exception());
                       list->loading = false;
                       // The position has not moved, so retry asks for the same page again.
                       list->failed = true;
                       ++list->version;
                       notify_();
                       return;
                   }
                   if (!owns(generation) || !isCurrent(section, list)) return release(section, list);
                   // Must be cleared before continueIfEmpty, whose mayFetch refuses a loading
                   // list.
                   list->loading = false;
                   applyPage(*section, *list, page, generation);
                   continueIfEmpty(section, list, generation);
                   // Comes last, so that if a further page was started at once the screen still
                   // reads the list as loading.
                   notify_();
               });
           });
}

void StbVodBrowser::release(const SectionPtr& section, const ListPtr& list) {
    // After a pause the flag is already false, and a list no longer in its section is not shown,
    // so neither needs a new version.
    if (!list->loading || !isCurrent(section, list)) return;
    list->loading = false;
    ++list->version;
}

void StbVodBrowser::applyPage(const Section& section, List& list, const StalkerVodPage& page, int generation) {
    const MediaList& items = section.kind == MediaKind::movie ? page.movies : page.series;
    bool broughtNew = false;
    // Progress is judged by the page's ids, not its items. If page 3 only repeats the ids of page
    // 2, or is empty, nothing new came and the category ends even without a page count.
    for (const QString& id : page.ids) {
        if (list.seenIds.contains(id)) continue;
        list.seenIds.insert(id);
        broughtNew = true;
    }
    int visible = 0;
    for (const MediaItemPtr& item : items) {
        const QString id = item->id();
        if (list.known.contains(id)) continue;
        list.known.insert(id);
        list.order.append(id);
        // Items of hidden groups join the list too, but do not count as something for the user to
        // see.
        if (!isGroupHidden_(section.kind, item->group())) ++visible;
    }
    list.visibleAdded = visible;
    // With a page count of 3 the category ends once page 3 is applied. Without a count, a page
    // with no new id ends it, or the page limit.
    const bool categoryEnds =
        !broughtNew || list.page >= kMaxPagesPerCategory || (page.pageCount && list.page >= *page.pageCount);
    if (categoryEnds) {
        ++list.categoryIndex;
        list.page = 1;
        // The next category may hold the same ids; kept here, they would make its first page look
        // like a repeat and end it too early.
        list.seenIds.clear();
        if (list.categoryIndex >= list.categoryIds.size()) list.exhausted = true;
    } else {
        ++list.page;
    }
    list.loaded = true;
    ++list.version;
    // The list stores ids only, so the items must reach the index before view can resolve them.
    upsert(items, generation);
}

void StbVodBrowser::continueIfEmpty(const SectionPtr& section, const ListPtr& list, int generation) {
    if (list->exhausted || !owns(generation)) return;
    // Something visible arrived, so the list waits for the next request from outside.
    if (list->visibleAdded >= 1) {
        list->emptyStreak = 0;
        return;
    }
    // Bounds the automatic requests: after each of the first 24 pages in a row without a visible
    // item the next one is fetched, and the 25th ends the list even if categories remain.
    if (++list->emptyStreak >= kEmptyStreakLimit) {
        list->exhausted = true;
        ++list->version;
        return;
    }
    if (mayFetch(*section, *list)) fetch(section, list);
}

void StbVodBrowser::loadMore(MediaKind kind, const std::optional<QString>& group, const QString& search) {
    const SectionPtr section = sectionFor(kind);
    if (!section || section->status == StbSectionStatus::failed) return;
    const ListPtr list = listFor(section, group, search);
    if (mayFetch(*section, *list)) fetch(section, list);
}

void StbVodBrowser::retry(MediaKind kind, const std::optional<QString>& group, const QString& search) {
    const SectionPtr section = sectionFor(kind);
    if (!section || section->status == StbSectionStatus::failed) return;
    const ListPtr list = listFor(section, group, search);
    if (!list->failed) return;
    // Cleared first, because mayFetch refuses a failed list.
    list->failed = false;
    ++list->version;
    if (mayFetch(*section, *list)) fetch(section, list);
    notify_();
}

StbBrowseViewPtr StbVodBrowser::view(MediaKind kind, const QString& search, const std::optional<QString>& group) {
    const SectionPtr section = sectionFor(kind);
    if (!section || section->status == StbSectionStatus::failed) return missingView();
    const ListPtr list = listFor(section, group, search);
    if (list->fresh() && mayFetch(*section, *list)) fetch(section, list);
    // Still fresh means the first request could not start, because the section is loading or
    // browsing is paused; the view shows that as loading.
    const bool pending = list->fresh();
    // The same pointer is returned until the list or the index changes, so screens comparing by
    // identity see no difference.
    if (list->cachedView && list->viewVersion == list->version && list->viewIndexRevision == catalogIndex_.version() &&
        list->viewPending == pending)
        return list->cachedView;
    auto built = std::make_shared<StbBrowseView>();
    built->items.reserve(list->order.size());
    // Resolving ids through the index shows the current form of each item; an id the index no
    // longer holds is skipped but keeps its place in the order.
    for (const QString& id : list->order)
        if (MediaItemPtr item = catalogIndex_.byId(id)) built->items.push_back(std::move(item));
    built->loading = pending || list->loading;
    built->failed = list->failed;
    built->exhausted = list->exhausted && !list->loading;
    list->cachedView = std::move(built);
    list->viewVersion = list->version;
    list->viewIndexRevision = catalogIndex_.version();
    list->viewPending = pending;
    return list->cachedView;
}

// ---- Catalog and saving -------------------------------------------------------------------

void StbVodBrowser::upsert(const MediaList& items, int generation) {
    if (items.empty() || !owns(generation)) return;
    // Keyed by UTF-8 bytes to match idUtf8 in the pass over the catalog, which avoids building a
    // string for each item.
    QHash<QByteArray, MediaItemPtr> replaced;
    MediaList added;
    QSet<QString> addedIds;
    for (const MediaItemPtr& item : items) {
        const QString id = item->id();
        const MediaItemPtr existing = catalogIndex_.byId(id);
        if (!existing) {
            // When a page repeats a new id the first item is kept; for an id already in the
            // catalog the last differing one replaces it.
            if (addedIds.contains(id)) continue;
            addedIds.insert(id);
            added.push_back(item);
        } else if (existing->kind() != item->kind() || differs(*existing, *item)) {
            replaced.insert(id.toUtf8(), item);
        }
    }
    // A page that changes nothing neither rebuilds the catalog nor arms a save.
    if (replaced.isEmpty() && added.empty()) return;
    const SharedMediaList& current = catalogIndex_.items();
    MediaList next;
    next.reserve((current ? current->size() : 0) + added.size());
    if (current) {
        for (const MediaItemPtr& item : *current) {
            if (!replaced.isEmpty()) {
                const QByteArrayView id = item->idUtf8();
                // The key borrows the item's bytes without copying them; it lives only for this
                // lookup, while the item exists.
                const auto it = replaced.constFind(QByteArray::fromRawData(id.data(), id.size()));
                if (it != replaced.constEnd()) {
                    // A changed item takes the place of the old one, so the catalog order holds;
                    // new items go to the end.
                    next.push_back(*it);
                    continue;
                }
            }
            next.push_back(item);
        }
    }
    for (MediaItemPtr& item : added) next.push_back(std::move(item));
    catalogIndex_.apply(std::move(next));
    schedulePersist(generation);
}

void StbVodBrowser::schedulePersist(int generation) {
    // Remembers which run made the changes, so flushPersist can refuse them after a switch.
    persistGeneration_ = generation;
    persistTimer_->arm(kPersistDelayMs, [this] { guarded([this] { (void)flushPersist(); }); });
}

QFuture<void> StbVodBrowser::flushPersist() {
    persistTimer_->disarm();
    // Taken out of the member, so a pending save is written once; a further call finds nothing and
    // returns a finished future.
    const std::optional<int> generation = std::exchange(persistGeneration_, std::nullopt);
    if (!generation || !profileId_ || !owns(*generation)) return doneFuture();
    const SharedMediaList& current = catalogIndex_.items();
    // The save works on its own copy of the list, so later merges do not alter what is being
    // written.
    MediaList items = current ? *current : MediaList();
    const bool hasItems = !items.empty();
    const std::weak_ptr<bool> alive = alive_;
    const int saved = *generation;
    // The store calls this test later, when the browser may be gone, so `alive` is checked before
    // owns touches any member. An empty catalog also answers no.
    auto saving = catalogStore_.saveSerialized(*profileId_, std::move(items), [this, alive, saved, hasItems] {
        return alive.lock() && owns(saved) && hasItems;
    });
    return thenOn(saving, &context_, [](QFuture<void> done) {
        try {
            // The future has already finished; waiting on it serves to rethrow a stored exception
            // so it can be reported.
            done.waitForFinished();
        } catch (...) {
            reportStorageFailure(StorageFailure::write, std::current_exception());
        }
    });
}

QFuture<void> StbVodBrowser::retireMarker(const QString& profileId) {
    try {
        if (localStore_.isStbVodPending(profileId)) localStore_.clearStbVodPending(profileId);
    } catch (...) {
        reportStorageFailure(StorageFailure::cleanup, std::current_exception());
    }
    return doneFuture();
}

// ---- Refresh progress ---------------------------------------------------------------------

StbRefreshProgress StbVodBrowser::refreshStarted(const QString& profileId, std::function<bool()> stillCurrent) {
    if (profileId_ && *profileId_ == profileId)
        pause();
    else
        stop();
    auto percent = std::make_shared<StalkerPercent>();
    const quint64 id = nextProgressId_++;
    // A newer refresh overwrites these fields, and from then on the older callback fails its id
    // test and stays silent.
    progressProfileId_ = profileId;
    progressPercent_ = percent;
    progressId_ = id;
    const std::weak_ptr<bool> alive = alive_;
    return {id, [this, alive, id, percent, stillCurrent = std::move(stillCurrent)](int done, int total) {
                // Comes before any use of a member, since the refresh may outlast the browser.
                if (!alive.lock()) return;
                guarded([&] {
                    // An empty `stillCurrent` counts as no longer current.
                    if (!stillCurrent || !stillCurrent() || progressId_ != id) return;
                    if (percent->update(done, total)) notify_();
                });
            }};
}

void StbVodBrowser::refreshEnded(const StbRefreshProgress& progress) {
    // The end of an older refresh must not clear a newer one: if refresh 2 began meanwhile, ending
    // refresh 1 returns here. Browsing stays paused until start is called.
    if (progressId_ == 0 || progress.id != progressId_) return;
    progressProfileId_.reset();
    progressPercent_.reset();
    progressId_ = 0;
}

std::optional<int> StbVodBrowser::percent() const {
    if (!progressPercent_ || !isActiveStb(progressProfileId_)) return std::nullopt;
    return progressPercent_->value();
}

}  // namespace oxlen
