#pragma once

// What a catalog screen lists for a kind: a portal's movies and series come page by page from
// the portal's lazy lists, every other kind from the catalog index. The few rules of such a list
// for a screen: what stands in for it while it loads or after it failed, when it asks for the next
// page, how long the screen waits before searching, and whether a chosen group is kept. Event
// loop only.

#include "core/services/library/catalog_index.h"
#include "core/services/stalker/stb_vod_browser.h"

#include <QString>

#include <optional>

namespace oxlen {

class AppSession;
class LibraryFacade;

// What replaces the list on screen.
enum class StbListBody {
    none,             // the list itself (or the screen's own empty state)
    sectionFailed,    // the portal's section failed: retry the sections
    pageFailed,       // the first page failed: retry the page
    loading,          // a bare progress indicator
    categoryLoading,  // "Loading <group>…"
};

class StbCatalogList {
public:
    // None unless the kind is browsed page by page (movies and series of an active portal).
    static std::optional<StbCatalogList> of(LibraryFacade& library, MediaKind kind, const std::optional<QString>& group,
                                            const QString& search);

    MediaKind kind() const { return kind_; }
    const std::optional<QString>& group() const { return group_; }
    const QString& search() const { return search_; }
    // Null when the section failed.
    const StbBrowseViewPtr& view() const { return view_; }

    StbListBody body() const;
    // Whether a scroll with `extentAfter` left below a viewport of `viewport` asks for the next page.
    bool shouldLoadMore(double extentAfter, double viewport) const;

    void loadMore(LibraryFacade& library) const;
    void retryPage(LibraryFacade& library) const;

    StbCatalogList(MediaKind kind, std::optional<QString> group, QString search, StbBrowseViewPtr view)
        : kind_(kind), group_(std::move(group)), search_(std::move(search)), view_(std::move(view)) {}

private:
    MediaKind kind_;
    std::optional<QString> group_;
    QString search_;
    StbBrowseViewPtr view_;
};

// The items a catalog screen lists: the lazy list's items loaded so far (none for a failed
// section), else the index's items of the kind (none for episodes). The same list object while the
// view or the index list is the same.
SharedMediaList catalogSourceOf(LibraryFacade& library, MediaKind kind, const std::optional<StbCatalogList>& list);

// The portal load's percent as a catalog screen shows it; for live channels only while busy.
std::optional<int> stbScreenPercent(LibraryFacade& library, const AppSession& session, MediaKind kind);

// A portal section still loading keeps a chosen group its groups do not list yet.
bool stbKeepsGroup(LibraryFacade& library, MediaKind kind);

// How long a catalog screen waits after the last edit before it searches, in milliseconds.
int catalogSearchDelay(const LibraryFacade& library, MediaKind kind);

}  // namespace oxlen
