#include "core/services/library/visible_catalog.h"

#include "core/util/parallel_for.h"

#include <cstdint>
#include <vector>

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

    // Reading the groups runs in parallel chunks; the parent series of episodes, which the
    // caller's callback finds, are asked on this thread.
    enum : std::uint8_t { drop, keep, askParent };
    const MediaList& list = *items;
    std::vector<std::uint8_t> verdict(list.size());
    parallelFor(qsizetype(list.size()), 8192, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const MediaItem& item = *list[std::size_t(i)];
            const QSet<QString>* hidden = nullptr;
            switch (item.kind()) {
                case MediaKind::live: hidden = &live; break;
                case MediaKind::movie: hidden = &movie; break;
                case MediaKind::series: hidden = &series; break;
                case MediaKind::episode:
                    if (!series.isEmpty()) {
                        verdict[std::size_t(i)] = askParent;
                        continue;
                    }
                    break;
            }
            verdict[std::size_t(i)] = hidden && !hidden->isEmpty() && hidden->contains(item.group()) ? drop : keep;
        }
    });

    auto result = std::make_shared<MediaList>();
    result->reserve(list.size());
    // Episodes of one series come together: the last found parent's answer is kept.
    QString lastParent;
    bool lastParentHidden = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const MediaItemPtr& item = list[i];
        bool kept = verdict[i] == keep;
        if (verdict[i] == askParent) {
            if (!lastParent.isEmpty() && item->textEquals(MediaItem::Text::parentId, lastParent)) {
                kept = !lastParentHidden;
            } else {
                const MediaItemPtr parent = parentSeriesOf ? parentSeriesOf(*item) : nullptr;
                kept = !series.contains(parent ? parent->group() : item->group());
                lastParent = parent ? item->parentId().value_or(QString()) : QString();
                lastParentHidden = !kept;
            }
        }
        if (kept) result->push_back(item);
    }
    catalog_ = CatalogEntry{items, live, movie, series, std::move(result)};
    return catalog_->result;
}

}  // namespace oxlen
