/*
 * Keeps the chosen tab, order and list, and turns them with the library's items into what the page
 * shows. Selection calls, state notifications and language changes end in refresh(), which loads
 * the chosen list, splits it by kind, fills the two card models and builds a Shown snapshot;
 * shownChanged goes out when that snapshot differs from the last. Getters read partly from the
 * snapshot and partly from the live choice, so a changed choice needs a refresh() right after it.
 * Removals and list dialogs run asynchronously, and their latest futures are kept here.
 */
#include "features/lists/watchlist_page_model.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "features/desktop/desktop_page_stack.h"  // the item's metatype
#include "l10n/app_texts.h"

#include <QMetaEnum>

namespace oxlen {

namespace {

// Gives the enumerator's own spelling, so Tab::movies becomes "movies". E needs Q_ENUM, and
// renaming an enumerator changes the names and keys handed to QML.
template <class E>
QString memberName(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

}  // namespace

// flows_ has to be declared before removal_ in the class: members are built in declaration order,
// and removal_ is handed flows_.
WatchlistPageModel::WatchlistPageModel(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      flows_(ListFlows::Parts{parts_.library, parts_.session, parts_.dialogs, parts_.toasts, parts_.texts}),
      removal_(WatchlistRemoval::Parts{parts_.library, parts_.session, parts_.toasts, parts_.texts, flows_}),
      channels_(parts_.texts, WatchlistCardsModel::Cards::channels),
      posters_(parts_.texts, WatchlistCardsModel::Cards::posters) {
    connect(&parts_.state, &AppState::changed, this, [this] { guarded([this] { refresh(); }); });
    // The retranslate() calls are needed because refresh() leaves a card model silent when its
    // items stay the same, though their texts have changed.
    connect(&parts_.texts, &AppTexts::languageChanged, this, [this] {
        guarded([this] {
            channels_.retranslate();
            posters_.retranslate();
            refresh();
        });
    });
    connect(&removal_, &WatchlistRemoval::removingChanged, this, [this] {
        channels_.setRemoving(removal_.removingIds());
        posters_.setRemoving(removal_.removingIds());
    });
    refresh();
}

WatchlistPageModel::~WatchlistPageModel() = default;

void WatchlistPageModel::refresh() {
    LibraryFacade& library = parts_.library;
    const AppLocalizations& l10n = parts_.texts.localizations();
    Shown next;

    std::optional<SavedList> list;
    if (selectedListId_) {
        list = library.extraListById(*selectedListId_);
        // Deleted elsewhere or another source: My list, without a word.
        if (!list) selectedListId_.reset();
    }
    // Stays empty when the library returns no items for the saved list.
    MediaList items;
    if (list) {
        if (const SharedMediaList listed = library.extraListItems(list->id)) items = *listed;
    } else {
        items = library.watchlist();
    }

    // Whatever is neither live nor a movie counts as series. With 3 live, 2 movies and 4 others
    // the counts are all 9, movies 2, series 4, channels 3.
    MediaList live, movies, others;
    for (const MediaItemPtr& item : items) {
        switch (item->kind()) {
            case MediaKind::live: live.push_back(item); break;
            case MediaKind::movie: movies.push_back(item); break;
            default: others.push_back(item); break;
        }
    }
    // Counted before the tab filter, so the tab numbers don't depend on the tab chosen, and before
    // the switch below moves movies or others away.
    next.counts = Counts{int(items.size()), int(movies.size()), int(others.size()), int(live.size())};

    const WatchlistSort order = sort_ == Sort::alphabetic ? WatchlistSort::alphabetic : WatchlistSort::recent;
    MediaList posters;
    switch (tab_) {
        case Tab::all:
            // Joined before the sort: newest first puts the series before the movies.
            posters = movies;
            posters.insert(posters.end(), others.begin(), others.end());
            break;
        case Tab::movies: posters = std::move(movies); break;
        case Tab::series: posters = std::move(others); break;
        case Tab::channels: break;
    }
    const bool showChannels = tab_ == Tab::all || tab_ == Tab::channels;
    // A hidden section gets an empty list rather than keeping its old cards. Both models are
    // filled before shownChanged, since empty() reads their counts.
    channels_.setItems(showChannels ? watchlistSorted(l10n, live, order) : MediaList());
    posters_.setItems(watchlistSorted(l10n, posters, order));

    const QList<SavedList> lists = library.extraLists();
    next.showNewList = flows_.showNewListEntry();
    next.showListChips = !lists.isEmpty() || next.showNewList;
    // The empty id is what selectList() takes for My list. This chip is also the selected one
    // after a vanished list has been dropped above.
    next.chips << QVariantMap{{QStringLiteral("listId"), QString()},
                              {QStringLiteral("label"), l10n.tabMyList()},
                              {QStringLiteral("selected"), !list.has_value()},
                              {QStringLiteral("key"), QStringLiteral("desktop-watchlist-list-watchlist")}};
    for (const SavedList& saved : lists)
        next.chips << QVariantMap{{QStringLiteral("listId"), saved.id},
                                  {QStringLiteral("label"), saved.name},
                                  {QStringLiteral("selected"), list && list->id == saved.id},
                                  {QStringLiteral("key"), QStringLiteral("desktop-watchlist-list-") + saved.id}};
    next.tab = tab_;
    next.sort = sort_;
    next.selectedListId = selectedListId_;
    next.selectedListName = list ? list->name : QString();
    // Part of the comparison so that a language switch alone still sends shownChanged for the
    // translated labels.
    next.language = l10n.language();
    if (next == shown_) return;
    // Stored before the signal, so handlers that call the getters read the new snapshot.
    shown_ = std::move(next);
    Q_EMIT shownChanged();
}

QString WatchlistPageModel::sortLabel() const {
    return sort_ == Sort::alphabetic ? QStringLiteral("A-Z") : parts_.texts.localizations().sortRecentlyAdded();
}

QVariantList WatchlistPageModel::sortOptions() const {
    QVariantList out;
    for (Sort option : {Sort::recent, Sort::alphabetic})
        out << QVariantMap{
            {QStringLiteral("value"), int(option)},
            {QStringLiteral("label"),
             option == Sort::alphabetic ? QStringLiteral("A-Z") : parts_.texts.localizations().sortRecentlyAdded()},
            {QStringLiteral("key"), QStringLiteral("desktop-watchlist-sort-") + memberName(option)},
            {QStringLiteral("current"), option == sort_}};
    return out;
}

// Counts come from the last refresh, the selected mark from the live tab. A label "Movies" with 12
// items gives the accessible label "Movies, 12".
QVariantList WatchlistPageModel::tabs() const {
    const AppLocalizations& l10n = parts_.texts.localizations();
    const Counts& c = shown_.counts;
    const std::pair<Tab, std::pair<QString, int>> all[] = {{Tab::all, {l10n.filterAll(), c.all}},
                                                           {Tab::movies, {l10n.tabMovies(), c.movies}},
                                                           {Tab::series, {l10n.tabSeries(), c.series}},
                                                           {Tab::channels, {l10n.channels(), c.channels}}};
    QVariantList out;
    for (const auto& [tab, labelled] : all)
        out << QVariantMap{{QStringLiteral("value"), int(tab)},
                           {QStringLiteral("name"), memberName(tab)},
                           {QStringLiteral("label"), labelled.first},
                           {QStringLiteral("count"), labelled.second},
                           {QStringLiteral("selected"), tab == tab_},
                           {QStringLiteral("accessibleLabel"),
                            labelled.first + QStringLiteral(", ") + QString::number(labelled.second)}};
    return out;
}

QString WatchlistPageModel::newListLabel() const {
    return QStringLiteral("+ ") + parts_.texts.localizations().listNew();
}

QString WatchlistPageModel::emptyText() const {
    const AppLocalizations& l10n = parts_.texts.localizations();
    return selectedListId_ ? l10n.savedListEmpty() : l10n.myListEmpty();
}

QString WatchlistPageModel::removeLabel() const {
    const AppLocalizations& l10n = parts_.texts.localizations();
    return selectedListId_ ? l10n.savedListRemove(shown_.selectedListName) : l10n.myListRemove();
}

void WatchlistPageModel::selectTab(int tab) {
    guarded([&] {
        // Checked before the cast, as the argument is a plain int: 0 to 3 are accepted, 4 or -1
        // changes nothing. The bounds rest on all being first and channels last in Tab.
        if (tab < int(Tab::all) || tab > int(Tab::channels)) return;
        tab_ = Tab(tab);
        refresh();
    });
}

void WatchlistPageModel::selectSort(int sort) {
    guarded([&] {
        if (sort < int(Sort::recent) || sort > int(Sort::alphabetic)) return;
        sort_ = Sort(sort);
        refresh();
    });
}

void WatchlistPageModel::selectList(const QString& listId) {
    guarded([&] {
        // An id the library doesn't know is stored here but dropped by the refresh() that follows,
        // which then shows My list.
        selectedListId_ = listId.isEmpty() ? std::nullopt : std::optional<QString>(listId);
        refresh();
    });
}

void WatchlistPageModel::remove(const QVariant& item) {
    guarded([&] {
        const MediaItemPtr shown = item.value<MediaItemPtr>();
        // A variant that holds no item yields null and is ignored, and a second call while the
        // item's removal runs doesn't start another.
        if (!shown || removal_.isRemoving(shown->id())) return;
        if (selectedListId_) {
            // Looked up afresh, because the list may have gone since the last refresh.
            const std::optional<SavedList> list = parts_.library.extraListById(*selectedListId_);
            if (!list) return;
            lastRemoval_ = removal_.removeFromExtraList(*list, shown);
        } else {
            lastRemoval_ = removal_.removeFromWatchlist(shown);
        }
    });
}

void WatchlistPageModel::createList() {
    guarded([&] {
        lastListFlow_ = thenOn(flows_.createListFlow(), this, [this](QFuture<std::optional<SavedList>> made) {
            // A future can finish without a result, so the count is checked before result() is
            // read; an empty optional means no list was made and the selection stays.
            if (made.resultCount() == 0 || !made.result()) return;
            selectedListId_ = made.result()->id;
            refresh();
        });
    });
}

void WatchlistPageModel::listMenu(const QString& choice) {
    guarded([&] {
        if (!selectedListId_) return;
        const std::optional<SavedList> list = parts_.library.extraListById(*selectedListId_);
        if (!list) return;
        if (choice == QLatin1String("rename")) {
            lastListFlow_ = flows_.renameListFlow(*list);
            return;
        }
        // The selection is cleared once the flow reports true; a false or missing result leaves
        // the list shown.
        lastListFlow_ = thenOn(flows_.deleteListFlow(*list), this, [this](QFuture<bool> deleted) {
            if (deleted.resultCount() == 0 || !deleted.result()) return;
            selectedListId_.reset();
            refresh();
        });
    });
}

// The gaps are constants sent along with the sizes worked out for the width, so QML gets the whole
// layout from one call.
QVariantMap WatchlistPageModel::posterGrid(double width) const {
    const WatchlistPosterGrid grid = watchlistPosterGrid(width);
    return {{QStringLiteral("columns"), grid.columns},
            {QStringLiteral("tileWidth"), grid.tileWidth},
            {QStringLiteral("tileHeight"), grid.tileHeight},
            {QStringLiteral("gap"), kWatchlistPosterGap},
            {QStringLiteral("rowGap"), kWatchlistPosterRowGap}};
}

QVariantMap WatchlistPageModel::channelRow(double width) const {
    const WatchlistChannelRow row = watchlistChannelRow(width);
    return {{QStringLiteral("perRow"), row.perRow},
            {QStringLiteral("cardWidth"), row.cardWidth},
            {QStringLiteral("gap"), kWatchlistChannelGap}};
}

}  // namespace oxlen

#include "moc_watchlist_page_model.cpp"
