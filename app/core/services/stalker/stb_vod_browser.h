#pragma once

// A portal's movies and series, paged in while the user browses: one lazy list per category group
// and per search text, each asking for its next page only when a screen wants more. Every page
// is merged into the catalog index, so the rest of the app sees ordinary catalog items, and the
// grown catalog is saved 2 s after the last merge. Work started for one run of one source is
// dropped when the run ends (stop, pause, a switch or a reset): nothing lands in another source.
// UI thread only.

#include "core/models/app_session.h"
#include "core/models/media.h"
#include "core/services/library/catalog_index.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_vod_source.h"
#include "core/services/storage/catalog_store.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"
#include "core/util/timers.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace oxlen {

// A lazy kind's section state; ready is the absence of a status.
enum class StbSectionStatus { loading, failed };

// What a screen shows of one lazy list; never changed after it is handed out, so screens compare
// views by identity.
struct StbBrowseView {
    MediaList items;
    bool loading = false;
    bool failed = false;
    bool exhausted = false;
};
using StbBrowseViewPtr = std::shared_ptr<const StbBrowseView>;

// The progress callback of one refresh, told apart from those of other refreshes by its id.
struct StbRefreshProgress {
    quint64 id = 0;
    StalkerPager::Progress callback;
};

class StbVodBrowser {
public:
    using GroupHiddenTest = std::function<bool(MediaKind kind, const QString& group)>;
    using Notify = std::function<void()>;
    using PortalGetter = std::function<StalkerVodSource&()>;
    using Kinds = std::set<MediaKind>;

    static constexpr int kPersistDelayMs = 2000;
    static constexpr int kMaxSearchLists = 4;
    static constexpr int kEmptyStreakLimit = 25;
    static constexpr int kMaxPagesPerCategory = 2000;

    // Every reference must outlive the browser; `portal` is asked for the service at each use.
    StbVodBrowser(CatalogStore& catalogStore, CatalogIndex& catalogIndex, GroupHiddenTest isGroupHidden, Notify notify,
                  const AppSession& session, PortalGetter portal, LocalStore& localStore, Timers& timers);
    ~StbVodBrowser();
    StbVodBrowser(const StbVodBrowser&) = delete;
    StbVodBrowser& operator=(const StbVodBrowser&) = delete;

    // Begins browsing when the id is the active portal source and no reset runs; a restart of
    // the same source keeps the categories of its ready sections while they reload.
    void start(const QString& profileId);
    // start, then, when that source is now browsed, arms the announcement of the kinds missing
    // after the add: `missing` plus every section that fails its first load.
    void startAfterAdd(const QString& profileId, const Kinds& missing);
    // The armed announcement, once; nothing after that.
    std::optional<QFuture<Kinds>> takeAnnouncement();
    void stop();
    // stop, and the refresh progress and announcement are forgotten too.
    void reset();

    // A refresh of `profileId` begins: browsing of that source pauses (any other stops). The
    // callback reports the refresh's requests while `stillCurrent` holds.
    StbRefreshProgress refreshStarted(const QString& profileId, std::function<bool()> stillCurrent);
    void refreshEnded(const StbRefreshProgress& progress);
    // The running refresh's percent (0..99) while its source is the active portal source.
    std::optional<int> percent() const;

    // Saves at once what the pending 2 s save would save; never fails (failures are reported).
    QFuture<void> flushPersist();
    // Removes the source's old pending marker; a failure is reported, never raised.
    QFuture<void> retireMarker(const QString& profileId);

    void loadMore(MediaKind kind, const std::optional<QString>& group, const QString& search);
    void retry(MediaKind kind, const std::optional<QString>& group, const QString& search);
    // Reloads the failed sections; true when one started.
    bool retrySections();

    // The list's view; asking for a fresh list starts its first page. A search text of at least
    // 2 characters (trimmed) names a search list, any shorter one the group's list.
    StbBrowseViewPtr view(MediaKind kind, const QString& search, const std::optional<QString>& group = std::nullopt);
    std::optional<StbSectionStatus> statusFor(MediaKind kind) const;
    QStringList groupsOf(MediaKind kind) const;

    // The view of a list that does not exist: no items, not loading, not failed, exhausted.
    static const StbBrowseViewPtr& missingView();

private:
    struct List;
    struct Section;
    using ListPtr = std::shared_ptr<List>;
    using SectionPtr = std::shared_ptr<Section>;

    bool owns(int generation) const;
    bool isActiveStb(const std::optional<QString>& profileId) const;
    bool isCurrent(const SectionPtr& section, const ListPtr& list) const;
    SectionPtr sectionFor(MediaKind kind) const;
    SectionPtr sectionOfKind(MediaKind kind) const;

    QFuture<bool> loadSection(const SectionPtr& section, int generation);
    bool sectionLoaded(const SectionPtr& section, const StalkerVodSection& loaded, int generation);
    ListPtr listFor(const SectionPtr& section, const std::optional<QString>& group, const QString& search);
    bool mayFetch(const Section& section, const List& list) const;
    void fetch(const SectionPtr& section, const ListPtr& list);
    void fetchPage(const SectionPtr& section, const ListPtr& list, int generation);
    void release(const SectionPtr& section, const ListPtr& list);
    void applyPage(const Section& section, List& list, const StalkerVodPage& page, int generation);
    void upsert(const MediaList& items, int generation);
    void continueIfEmpty(const SectionPtr& section, const ListPtr& list, int generation);
    void schedulePersist(int generation);
    void pause();
    void endRun();
    void completeAnnounce(const Kinds& kinds);

    CatalogStore& catalogStore_;
    CatalogIndex& catalogIndex_;
    GroupHiddenTest isGroupHidden_;
    Notify notify_;
    const AppSession& session_;
    PortalGetter portal_;
    LocalStore& localStore_;

    std::optional<QString> profileId_;
    int profileGeneration_ = 0;
    int generation_ = 0;
    CancelToken cancelSignal_;
    bool paused_ = false;
    std::map<MediaKind, SectionPtr> sections_;

    std::unique_ptr<OneShotTimer> persistTimer_;
    std::optional<int> persistGeneration_;

    std::shared_ptr<QPromise<Kinds>> announcePromise_;
    Kinds addMissing_;
    std::optional<QFuture<Kinds>> announcement_;

    std::optional<QString> progressProfileId_;
    std::shared_ptr<StalkerPercent> progressPercent_;
    quint64 progressId_ = 0;
    quint64 nextProgressId_ = 1;

    // Continuations end with the browser; tests that run after it (the store's still-wanted
    // test) see that it is gone.
    QObject context_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace oxlen
