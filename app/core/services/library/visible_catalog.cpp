#include "core/services/library/visible_catalog.h"

namespace oxlen {

SharedMediaList VisibleCatalog::ofKind(MediaKind kind, const SharedMediaList& items, const QSet<QString>& hidden) {
    if (kind == MediaKind::episode || hidden.isEmpty() || !items) return items;
    auto& memo = kinds_[std::size_t(kind)];
    if (memo && memo->source == items && memo->hidden == hidden) return memo->result;
    auto result = std::make_shared<MediaList>();
    result->reserve(items->size());
    for (const MediaItemPtr& item : *items)
        if (!hidden.contains(item->group())) result->push_back(item);
    memo = Entry{items, hidden, std::move(result)};
    return memo->result;
}

SharedMediaList VisibleCatalog::catalog(const SharedMediaList& items, const HiddenGroupsFor& hiddenGroupsFor,
                                        const ParentSeriesOf& parentSeriesOf) {
    if (!items) return items;
    const QSet<QString> live = hiddenGroupsFor(MediaKind::live);
    const QSet<QString> movie = hiddenGroupsFor(MediaKind::movie);
    const QSet<QString> series = hiddenGroupsFor(MediaKind::series);
    if (live.isEmpty() && movie.isEmpty() && series.isEmpty()) return items;
    if (catalog_ && catalog_->source == items && catalog_->live == live && catalog_->movie == movie &&
        catalog_->series == series)
        return catalog_->result;
    auto result = std::make_shared<MediaList>();
    result->reserve(items->size());
    for (const MediaItemPtr& item : *items) {
        bool keep = true;
        switch (item->kind()) {
            case MediaKind::live: keep = !live.contains(item->group()); break;
            case MediaKind::movie: keep = !movie.contains(item->group()); break;
            case MediaKind::series: keep = !series.contains(item->group()); break;
            case MediaKind::episode:
                if (!series.isEmpty()) {
                    const MediaItemPtr parent = parentSeriesOf ? parentSeriesOf(*item) : nullptr;
                    keep = !series.contains(parent ? parent->group() : item->group());
                }
                break;
        }
        if (keep) result->push_back(item);
    }
    catalog_ = CatalogEntry{items, live, movie, series, std::move(result)};
    return catalog_->result;
}

}  // namespace oxlen
