/*
 * Answers a catalog screen's questions about one media kind. StbCatalogList::of() pairs a lazy
 * kind, group and search with the library's view, or gives nothing for other kinds. body() and
 * shouldLoadMore() read that view, while loadMore() and retryPage() hand the same kind, group and
 * search back to the library. catalogSourceOf() turns either case into one shared item list.
 */
#include "core/services/app/stb_catalog_list.h"

#include "core/models/app_session.h"
#include "core/services/app/library_facade.h"

namespace oxlen {

std::optional<StbCatalogList> StbCatalogList::of(LibraryFacade& library, MediaKind kind,
                                                 const std::optional<QString>& group, const QString& search) {
    if (!library.isStbLazyKind(kind)) return std::nullopt;
    StbBrowseViewPtr view;
    // A failed section is not browsed: the view stays null, which body() reports as sectionFailed
    // and shouldLoadMore() answers with false.
    if (library.stbSectionStatus(kind) != StbSectionStatus::failed) view = library.stbBrowse(kind, group, search);
    return StbCatalogList(kind, group, search, std::move(view));
}

StbListBody StbCatalogList::body() const {
    if (!view_) return StbListBody::sectionFailed;
    // Items already loaded win over the flags below, so a later page that loads or fails leaves
    // the list on screen.
    if (!view_->items.empty()) return StbListBody::none;
    if (view_->failed) return StbListBody::pageFailed;
    // With a group chosen, the search "a" gives categoryLoading and " ab " gives loading, as two
    // characters remain after trimming.
    if (view_->loading)
        return !group_ || search_.trimmed().size() >= 2 ? StbListBody::loading : StbListBody::categoryLoading;
    return StbListBody::none;
}

bool StbCatalogList::shouldLoadMore(double extentAfter, double viewport) const {
    if (!view_ || view_->loading || view_->failed || view_->exhausted) return false;
    return extentAfter <= viewport;
}

void StbCatalogList::loadMore(LibraryFacade& library) const {
    library.stbLoadMore(kind_, group_, search_);
}

void StbCatalogList::retryPage(LibraryFacade& library) const {
    library.stbRetryPage(kind_, group_, search_);
}

SharedMediaList catalogSourceOf(LibraryFacade& library, MediaKind kind, const std::optional<StbCatalogList>& list) {
    if (list) {
        static const SharedMediaList kNone = std::make_shared<const MediaList>();
        // The view's own items, held through the view: the same view gives the same list.
        return list->view() ? SharedMediaList(list->view(), &list->view()->items) : kNone;
    }
    switch (kind) {
        case MediaKind::live: return library.live();
        case MediaKind::movie: return library.movies();
        case MediaKind::series: return library.series();
        case MediaKind::episode: break;
    }
    static const SharedMediaList kNoEpisodes = std::make_shared<const MediaList>();
    return kNoEpisodes;
}

std::optional<int> stbScreenPercent(LibraryFacade& library, const AppSession& session, MediaKind kind) {
    if (kind == MediaKind::live && !session.busy()) return std::nullopt;
    return library.stbLoadPercent();
}

bool stbKeepsGroup(LibraryFacade& library, MediaKind kind) {
    return library.isStbLazyKind(kind) && library.stbSectionStatus(kind) == StbSectionStatus::loading;
}

int catalogSearchDelay(const LibraryFacade& library, MediaKind kind) {
    return library.isStbLazyKind(kind) ? 400 : 180;
}

}  // namespace oxlen
