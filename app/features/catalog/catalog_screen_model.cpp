/*
 * Turns the state, the library and the user's choices into one snapshot that the tab's view reads.
 * Nearly every change follows the same path: a method alters the query, category, sort or filter,
 * then rebuild works out the list, the texts and the body, hands the list to the grid and emits
 * shownChanged. App state and language changes enter at rebuild too. A portal's list is held in
 * lazy_ and does its own search and category selection; other catalogs go through the query cache.
 * Typed text stays apart from the committed query until the debounce timer fires.
 */
#include "features/catalog/catalog_screen_model.h"

#include "core/models/app_session.h"
#include "core/models/playlist.h"
#include "core/services/app/app_state.h"
#include "core/services/app/catalog_load_error.h"
#include "core/services/app/downloads_facade.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/services/app/usage_counter.h"
#include "core/services/catalog/category_chips.h"
#include "core/services/catalog/search_text.h"
#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/timers.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"
#include "ui/design/toasts.h"

#include <QFontMetricsF>

namespace oxlen {

namespace {

// Read in both directions: sortName turns the option into its name, setSort finds the option by
// name.
constexpr std::pair<SortOption, const char16_t*> kSortNames[] = {{SortOption::defaultOrder, u"defaultOrder"},
                                                                 {SortOption::alphabetic, u"alphabetic"},
                                                                 {SortOption::newest, u"newest"},
                                                                 {SortOption::rating, u"rating"}};

}  // namespace

CatalogScreenModel::CatalogScreenModel(Parts parts, MediaKind kind, QObject* parent)
    : QObject(parent),
      parts_(parts),
      kind_(kind),
      grid_(parts.texts, this),
      queryCache_([] { UsageCounter::mark(UsageFeature::search); }),
      debounce_(parts.timers.oneShot()) {
    connect(&parts_.state, &AppState::changed, this, [this] { guarded([this] { rebuild(); }); });
    connect(&parts_.texts, &AppTexts::languageChanged, this, [this] { guarded([this] { rebuild(); }); });
    // Fills the snapshot, source_ and the grid before a view can read them.
    rebuild();
}

CatalogScreenModel::~CatalogScreenModel() {
    // A search still waiting must not fire into a model that is going.
    debounce_->disarm();
}

QString CatalogScreenModel::kindName() const {
    return kind_ == MediaKind::movie ? QStringLiteral("movie") : QStringLiteral("series");
}

QString CatalogScreenModel::sortName() const {
    for (const auto& [option, name] : kSortNames)
        if (option == sort_) return QString::fromUtf16(name);
    return {};
}

QString CatalogScreenModel::sortLabel(const QString& option) const {
    return parts_.texts.localizations().catalogSortLabel(option);
}

QString CatalogScreenModel::groupLabel(const QString& group) const {
    return displayGroup(parts_.texts.localizations(), group);
}

bool CatalogScreenModel::canRefresh() const {
    const std::optional<PlaylistProfile>& profile = parts_.sources.session().profile();
    return profile && profile->endpoint != kLocalFileEndpoint && !parts_.sources.session().busy();
}

bool CatalogScreenModel::sectionRetryEnabled() const {
    return !parts_.sources.session().busy();
}

QVariantMap CatalogScreenModel::gridGeometry(double width) const {
    // Cells are the tile plus its gap, so a view that lays cells edge to edge still shows space
    // between the posters.
    const CatalogGridGeometry g = CatalogGridGeometry::forWidth(width);
    return {{QStringLiteral("columns"), g.columns},
            {QStringLiteral("tileWidth"), g.tileWidth},
            {QStringLiteral("tileHeight"), g.tileHeight},
            {QStringLiteral("cellWidth"), g.tileWidth + CatalogGridGeometry::kColumnGap},
            {QStringLiteral("cellHeight"), g.tileHeight + CatalogGridGeometry::kRowGap}};
}

QVariantList CatalogScreenModel::fitChips(double width, const QFont& font, const QStringList& groups, bool hasSelected,
                                          const QString& selected) const {
    QVariantList out;
    guarded([&] {
        const QFontMetricsF metrics(font);
        const AppLocalizations& l10n = parts_.texts.localizations();
        const auto label = [&](const CategoryEntry& e) { return e ? displayGroup(l10n, *e) : l10n.filterAll(); };
        // Measures the same label that is shown: a text 60 wide asks for 84 with the padding.
        const auto measure = [&](const CategoryEntry& e) { return metrics.horizontalAdvance(label(e)) + 24; };
        // No value stands for "All", so without a selection the "All" chip is the one marked
        // selected.
        const CategoryEntry chosen = hasSelected ? CategoryEntry(selected) : std::nullopt;
        for (const CategoryEntry& e : fitCategoryChips(groups, chosen, width, measure))
            out << QVariantMap{{QStringLiteral("group"), e.value_or(QString())},
                               {QStringLiteral("all"), !e.has_value()},
                               {QStringLiteral("label"), label(e)},
                               {QStringLiteral("selected"), e == chosen}};
    });
    return out;
}

void CatalogScreenModel::checkSource() {
    const std::optional<PlaylistProfile>& profile = parts_.sources.session().profile();
    const std::optional<QString> id = profile ? std::optional<QString>(profile->id) : std::nullopt;
    // Compares ids only, so a refresh or rename of the same source keeps the user's choices.
    // checkedOnce_ tells the first run from a run without a profile, as sourceId_ is empty in
    // both.
    if (!checkedOnce_ || id != sourceId_) {
        checkedOnce_ = true;
        sourceId_ = id;
        query_.clear();
        group_.reset();
        sort_ = SortOption::defaultOrder;
        filter_ = CatalogFilter::empty();
        // Text typed for the old source must not be committed against the new one.
        debounce_->disarm();
        if (!fieldText_.isEmpty()) {
            fieldText_.clear();
            Q_EMIT searchTextChanged();
        }
        return;
    }
    // A category that a refresh removed would leave the list filtered by a name that can no longer
    // be picked, so the selection goes back to "All" unless stbKeepsGroup holds it.
    if (group_ && !parts_.library.catalogGroupsFor(kind_).contains(*group_) && !stbKeepsGroup(parts_.library, kind_))
        group_.reset();
}

void CatalogScreenModel::rebuild() {
    // Comes first, since everything below reads the choices it may reset.
    checkSource();
    LibraryFacade& library = parts_.library;
    const AppLocalizations& l10n = parts_.texts.localizations();
    const AppState& state = parts_.state;

    // Made anew on each rebuild from the current category and query; when it is empty, the catalog
    // is held whole and is filtered here.
    lazy_ = StbCatalogList::of(library, kind_, group_, query_);
    source_ = catalogSourceOf(library, kind_, lazy_);
    Shown next;
    next.groups = library.catalogGroupsFor(kind_);
    next.groupLabels.reserve(next.groups.size());
    for (const QString& g : next.groups) next.groupLabels << displayGroup(l10n, g);
    const QSet<QString> hidden = library.hiddenGroupsFor(kind_);
    // With 500 items and hidden categories of 120 and 30, the count shown is 350. A portal's list
    // skips the subtraction.
    next.visibleCount = qsizetype(source_->size());
    if (!lazy_)
        for (const QString& g : hidden) next.visibleCount -= library.countForGroup(kind_, g);
    const bool allHidden = !source_->empty() && next.visibleCount < 1 && !hidden.isEmpty();

    // The watched and downloaded sets are query inputs only while the filter uses them; otherwise
    // they stay unset, so a change in them does not alter the query.
    const bool watchInUse = filter_->isActive() && filter_->watch() != WatchFilter::any;
    const bool downloadedInUse = filter_->isActive() && filter_->downloadedOnly();
    CatalogQuery q;
    q.items = source_;
    // A portal's list was already made for this query and category, so neither is applied a second
    // time.
    if (!lazy_) {
        q.query = normalizeForSearch(query_);
        q.group = group_;
    }
    q.hiddenGroups = hidden;
    q.filter = filter_;
    q.sort = sort_;
    q.localeName = l10n.localeName();
    q.searchTextOf = [&l10n](const MediaItem& item) -> const QString& { return mediaSearchText(l10n, item); };
    if (watchInUse) {
        q.watchedIds = library.watchedIdSet();
        q.allItems = library.visibleCatalog();
    }
    if (downloadedInUse) q.downloadedIds = parts_.downloads.downloadedIdSet();
    // Everything in the source's own order is the source's list itself: a copy of a large
    // catalog costs milliseconds of reference counts.
    const bool whole =
        q.query.isEmpty() && !q.group && hidden.isEmpty() && !filter_->isActive() && sort_ == SortOption::defaultOrder;
    const SharedMediaList result = whole ? source_ : queryCache_.resolve(q);

    // The meta line: the source's name and, for a catalog held whole, the count.
    QStringList meta;
    if (const std::optional<PlaylistProfile>& p = parts_.sources.session().profile(); p && !p->name.trimmed().isEmpty())
        meta << p->name.trimmed();
    if (!lazy_)
        meta << (kind_ == MediaKind::movie ? l10n.catalogMovieCount(next.visibleCount)
                                           : l10n.catalogSeriesCount(next.visibleCount));
    next.meta = meta.join(QStringLiteral(" · "));

    if (!lazy_)
        for (const QString& g : next.groups) next.counts.insert(g, qlonglong(library.countForGroup(kind_, g)));

    const std::optional<int> percent = stbScreenPercent(library, parts_.sources.session(), kind_);
    // The banner needs items to stand over; an empty source that is loading shows the spinner body
    // instead.
    next.refreshing = !source_->empty() && (state.isLoading() || percent.has_value());
    if (next.refreshing)
        next.refreshingText =
            percent ? l10n.catalogRefreshingPercent(QString::number(*percent)) : l10n.sourceRefreshing();
    const std::optional<CatalogLoadError>& error = state.catalogError();
    // Items from an earlier load stay visible under the banner; without items the error takes the
    // whole body.
    next.errorBanner = !source_->empty() && error && !state.isLoading();
    if (error) next.errorText = catalogErrorMessage(*error, l10n);

    const StbListBody stbBody = lazy_ ? lazy_->body() : StbListBody::none;
    // The order decides: an error without items wins, then the portal's own states, then the grid.
    // For an empty result over a source with items, an active filter gives NoFilterMatch even
    // during a search; without a filter, a search gives NoResults. AllHidden needs no query, no
    // category and nothing visible.
    if (source_->empty() && error)
        next.body = Body::Error;
    else if (stbBody == StbListBody::sectionFailed)
        next.body = Body::SectionFailed;
    else if (stbBody == StbListBody::pageFailed)
        next.body = Body::PageFailed;
    else if (stbBody == StbListBody::loading)
        next.body = Body::Loading;
    else if (stbBody == StbListBody::categoryLoading)
        next.body = Body::CategoryLoading;
    else if (result->empty() && source_->empty() && state.isLoading())
        next.body = Body::Loading;
    else if (!result->empty())
        next.body = Body::Grid;
    else if (!query_.isEmpty() || group_ || !allHidden)
        next.body = filter_->isActive() && !source_->empty() ? Body::NoFilterMatch
                    : query_.isEmpty()                       ? Body::Empty
                                                             : Body::NoResults;
    else
        next.body = Body::AllHidden;
    // Footer flags apply only under items already shown; a first page that loads or fails is a
    // body state.
    if (lazy_ && lazy_->view() && !lazy_->view()->items.empty()) {
        next.pageLoading = lazy_->view()->loading;
        next.pageFailed = lazy_->view()->failed;
    }
    next.canRefresh = canRefresh();
    next.sectionRetry = sectionRetryEnabled();

    const QStringList& listIds = library.watchlistIds();
    // The grid gets its list before the signal, so a view that switches to the grid body finds the
    // matching items there.
    grid_.show(result, QSet<QString>(listIds.begin(), listIds.end()));
    shown_ = std::move(next);
    // Cheap to tell: the view reads a handful of values.
    Q_EMIT shownChanged();
}

void CatalogScreenModel::jumpToTop() {
    // A rising number instead of a flag, so two jumps in a row are two changes to the view.
    ++scrollSerial_;
    Q_EMIT scrollSerialChanged();
}

void CatalogScreenModel::searchChanged(const QString& text) {
    guarded([&] {
        // The field follows each keystroke at once, while query_ and the list wait for the commit.
        if (text != fieldText_) {
            fieldText_ = text;
            Q_EMIT searchTextChanged();
        }
        // Each keystroke restarts the wait: with a delay of 180 ms, keys at 0 and 100 ms give one
        // search at 280 ms.
        debounce_->disarm();
        debounce_->arm(catalogSearchDelay(parts_.library, kind_), [this] { guarded([this] { commitSearch(); }); });
    });
}

void CatalogScreenModel::commitSearch() {
    // Surrounding spaces are dropped, so a field of spaces alone commits as no query. The selected
    // category stays in force.
    query_ = fieldText_.trimmed();
    rebuild();
    jumpToTop();
}

void CatalogScreenModel::clearSearch() {
    guarded([&] {
        // A commit left pending would rebuild and jump to the top a second time.
        debounce_->disarm();
        fieldText_.clear();
        Q_EMIT searchTextChanged();
        query_.clear();
        rebuild();
        jumpToTop();
    });
}

void CatalogScreenModel::selectGroup(const QString& group, bool all) {
    guarded([&] {
        debounce_->disarm();
        group_ = all ? std::nullopt : std::optional<QString>(group);
        // Picking a category ends the search, so the new category shows its whole content.
        query_.clear();
        if (!fieldText_.isEmpty()) {
            fieldText_.clear();
            Q_EMIT searchTextChanged();
        }
        rebuild();
        jumpToTop();
    });
}

void CatalogScreenModel::setSort(const QString& option) {
    guarded([&] {
        for (const auto& [value, name] : kSortNames) {
            if (option != QStringView(name)) continue;
            // Choosing the current sort again keeps the scroll position. A name missing from the
            // table runs out of the loop and changes nothing.
            if (value == sort_) return;
            sort_ = value;
            rebuild();
            jumpToTop();
            return;
        }
    });
}

void CatalogScreenModel::setFilter(const CatalogFilterPtr& filter) {
    // Keeps filter_ non-null, which rebuild and filterCount rely on when they dereference it.
    filter_ = filter ? filter : CatalogFilter::empty();
    rebuild();
    jumpToTop();
}

void CatalogScreenModel::resetFilter() {
    guarded([&] { setFilter(CatalogFilter::empty()); });
}

void CatalogScreenModel::openFilters() {
    guarded([&] {
        // Lets an earlier sheet go first, so filterSheet_ refers to one at a time.
        closeFilters();
        // The choices come from the whole list of the kind, before search, category and hidden
        // categories, so they do not shrink with the search.
        static const MediaList kNone;
        const MediaList& items = source_ ? *source_ : kNone;
        // The sheet starts from the current filter and reports through the callback, which
        // rebuilds the list without closing the sheet.
        filterSheet_ = new CatalogFilterSheetModel(
            filter_, CatalogFilter::genresOf(items), CatalogFilter::decadesOf(items), parts_.texts,
            [this](const CatalogFilterPtr& f) { setFilter(f); }, this);
        Q_EMIT filterSheetChanged();
    });
}

void CatalogScreenModel::closeFilters() {
    guarded([&] {
        if (!filterSheet_) return;
        // Deletion waits for the event loop, so the view hears that the sheet is gone while the
        // old object still exists.
        filterSheet_->deleteLater();
        filterSheet_ = nullptr;
        Q_EMIT filterSheetChanged();
    });
}

void CatalogScreenModel::refresh() {
    guarded([&] {
        if (!canRefresh()) return;
        const AppSession& session = parts_.sources.session();
        // A refresh that a switch overtook updated nothing: it tells no success.
        const OperationStamp before = session.sourceStamp(session.profileId());
        thenOn(parts_.sources.refresh(), this, [this, before](QFuture<void> done) {
            try {
                // Rethrows the exception of a failed refresh, which is what brings the catch into
                // play.
                done.waitForFinished();
            } catch (...) {
                parts_.toasts.present(parts_.texts.localizations().operationFailed(), Toast::Type::Error);
                return;
            }
            if (parts_.sources.session().isCurrent(before))
                parts_.toasts.present(parts_.texts.localizations().sourceUpdated(), Toast::Type::Success);
        });
    });
}

void CatalogScreenModel::retrySection() {
    guarded([&] {
        // Asked again at the press, as an operation may have started since the view last read the
        // value.
        if (sectionRetryEnabled()) parts_.library.retryStbSections();
    });
}

void CatalogScreenModel::retryPage() {
    guarded([&] {
        // Does nothing once a rebuild has left the tab without a portal list.
        if (lazy_) lazy_->retryPage(parts_.library);
    });
}

void CatalogScreenModel::maybeLoad(double extentAfter, double viewport) {
    guarded([&] {
        // A catalog held whole has no further pages, so its scrolling ends at the first test.
        if (lazy_ && lazy_->shouldLoadMore(extentAfter, viewport)) lazy_->loadMore(parts_.library);
    });
}

}  // namespace oxlen

#include "moc_catalog_screen_model.cpp"
