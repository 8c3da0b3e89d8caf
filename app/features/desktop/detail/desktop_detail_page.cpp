/*
 * Picks the model of one detail page by the item's kind and gives it the page's own list flows,
 * which are declared before the models and so outlive them.
 */
#include "features/desktop/detail/desktop_detail_page.h"

namespace oxlen {

namespace {

DetailPageParts withLists(DetailPageParts parts, ListFlows& lists) {
    parts.lists = &lists;
    return parts;
}

}  // namespace

DesktopDetailPage::DesktopDetailPage(DetailPageParts parts, ListFlows::Parts lists, const MediaItemPtr& item,
                                     QObject* parent)
    : QObject(parent), lists_(lists) {
    // A null item takes the movie branch too, where MoviePageModel throws.
    if (item && item->kind() == MediaKind::series)
        series_ = std::make_unique<SeriesPageModel>(withLists(std::move(parts), lists_), item);
    else
        movie_ = std::make_unique<MoviePageModel>(withLists(std::move(parts), lists_), item);
}

DesktopDetailPage::~DesktopDetailPage() = default;

}  // namespace oxlen

#include "moc_desktop_detail_page.cpp"
