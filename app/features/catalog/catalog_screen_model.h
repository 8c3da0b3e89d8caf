#pragma once

// The movies or the series tab of the desktop shell: the meta line, the head's values (search,
// categories with their counts, filter, sort, refresh), the refreshing and error banners, and the
// body the view shows (the poster grid of the query's result, or a loading, empty or error
// state). Search text, category, sort and filter live in memory and go back to their defaults
// when the active source changes. The result is recomputed only when an input of the query
// changed; the search waits for a pause in typing (180 ms, 400 ms where the portal searches).
// UI thread only.

#include "features/catalog/catalog_filter_sheet_model.h"
#include "features/catalog/catalog_grid_geometry.h"
#include "features/catalog/catalog_grid_model.h"

#include "core/services/app/stb_catalog_list.h"
#include "core/services/catalog/catalog_query_cache.h"

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class DownloadsFacade;
class LibraryFacade;
class OneShotTimer;
class SourceOperations;
class Timers;
class ToastCenter;

class CatalogScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell for its movies and series tabs")
    Q_PROPERTY(QString kind READ kindName CONSTANT)
    Q_PROPERTY(oxlen::CatalogGridModel* grid READ grid CONSTANT)
    Q_PROPERTY(QString meta READ meta NOTIFY shownChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY shownChanged)
    Q_PROPERTY(QStringList groups READ groups NOTIFY shownChanged)
    // The shown name of each of `groups`, in their order.
    Q_PROPERTY(QStringList groupLabels READ groupLabels NOTIFY shownChanged)
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY shownChanged)
    Q_PROPERTY(QString selectedGroup READ selectedGroup NOTIFY shownChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY shownChanged)
    // Per category its count; empty for a portal's lists (the menu shows no counts then).
    Q_PROPERTY(QVariantMap groupCounts READ groupCounts NOTIFY shownChanged)
    Q_PROPERTY(bool hasCounts READ hasCounts NOTIFY shownChanged)
    Q_PROPERTY(int filterCount READ filterCount NOTIFY shownChanged)
    Q_PROPERTY(QString sort READ sortName NOTIFY shownChanged)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY shownChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY shownChanged)
    Q_PROPERTY(QString refreshingText READ refreshingText NOTIFY shownChanged)
    Q_PROPERTY(bool errorBanner READ errorBanner NOTIFY shownChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY shownChanged)
    Q_PROPERTY(Body body READ body NOTIFY shownChanged)
    // The footer of a portal's list under its items: loading more, or "Couldn't load more.".
    Q_PROPERTY(bool pageLoading READ pageLoading NOTIFY shownChanged)
    Q_PROPERTY(bool pageFailed READ pageFailed NOTIFY shownChanged)
    Q_PROPERTY(bool sectionRetryEnabled READ sectionRetryEnabled NOTIFY shownChanged)
    // Rises each time the grid is to jump to its top.
    Q_PROPERTY(int scrollSerial READ scrollSerial NOTIFY scrollSerialChanged)
    Q_PROPERTY(oxlen::CatalogFilterSheetModel* filterSheet READ filterSheet NOTIFY filterSheetChanged)
public:
    enum class Body {
        Error,            // no items and a catalog error
        SectionFailed,    // a portal section failed
        PageFailed,       // a portal list's first page failed
        Loading,          // a spinner (also a portal list's first page)
        CategoryLoading,  // "Loading <group>…"
        Grid,             // the result
        NoFilterMatch,    // items exist, the filter leaves none
        Empty,            // the source has none of this kind
        NoResults,        // the search or category finds none
        AllHidden,        // every category is hidden
    };
    Q_ENUM(Body)

    struct Parts {
        const AppState& state;
        SourceOperations& sources;
        LibraryFacade& library;
        DownloadsFacade& downloads;
        const AppTexts& texts;
        ToastCenter& toasts;
        Timers& timers;
    };

    // Everything in `parts` must outlive this. `kind` is movie or series.
    CatalogScreenModel(Parts parts, MediaKind kind, QObject* parent = nullptr);
    ~CatalogScreenModel() override;

    QString kindName() const;
    CatalogGridModel* grid() { return &grid_; }
    QString meta() const { return shown_.meta; }
    QString searchText() const { return fieldText_; }
    bool hasQuery() const { return !query_.isEmpty(); }
    QStringList groups() const { return shown_.groups; }
    QStringList groupLabels() const { return shown_.groupLabels; }
    bool hasGroup() const { return group_.has_value(); }
    QString selectedGroup() const { return group_.value_or(QString()); }
    int totalCount() const { return int(shown_.visibleCount); }
    QVariantMap groupCounts() const { return shown_.counts; }
    bool hasCounts() const { return !lazy_; }
    int filterCount() const { return filter_->activeCount(); }
    QString sortName() const;
    bool canRefresh() const;
    bool refreshing() const { return shown_.refreshing; }
    QString refreshingText() const { return shown_.refreshingText; }
    bool errorBanner() const { return shown_.errorBanner; }
    QString errorText() const { return shown_.errorText; }
    Body body() const { return shown_.body; }
    bool pageLoading() const { return shown_.pageLoading; }
    bool pageFailed() const { return shown_.pageFailed; }
    bool sectionRetryEnabled() const;
    int scrollSerial() const { return scrollSerial_; }
    CatalogFilterSheetModel* filterSheet() const { return filterSheet_; }

    const CatalogFilterPtr& filter() const { return filter_; }
    SortOption sortOption() const { return sort_; }
    const QString& query() const { return query_; }
    const SharedMediaList& result() const { return grid_.items(); }

    // The head and the body.
    Q_INVOKABLE void searchChanged(const QString& text);
    Q_INVOKABLE void clearSearch();
    // `all` true (or an empty group with `all`) selects "All".
    Q_INVOKABLE void selectGroup(const QString& group, bool all = false);
    Q_INVOKABLE void setSort(const QString& option);
    Q_INVOKABLE void resetFilter();
    // Makes the filter dialog's model over the whole list of the kind; closeFilters lets it go.
    Q_INVOKABLE void openFilters();
    Q_INVOKABLE void closeFilters();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retrySection();
    Q_INVOKABLE void retryPage();
    // A portal list's scroll (and the frame after its view changed): asks for the next page when
    // at most one viewport is left below.
    Q_INVOKABLE void maybeLoad(double extentAfter, double viewport);
    Q_INVOKABLE QVariantMap gridGeometry(double width) const;
    Q_INVOKABLE QString sortLabel(const QString& option) const;
    Q_INVOKABLE QString groupLabel(const QString& group) const;
    // The chips of `groups` that fit one line of `width` with `selected` (when `hasSelected`), each
    // { group, all, label, selected }, measured in `font` plus the chip's padding.
    Q_INVOKABLE QVariantList fitChips(double width, const QFont& font, const QStringList& groups, bool hasSelected,
                                      const QString& selected) const;

    void setFilter(const CatalogFilterPtr& filter);

Q_SIGNALS:
    void shownChanged();
    void searchTextChanged();
    void scrollSerialChanged();
    void filterSheetChanged();

private:
    struct Shown {
        QString meta;
        QStringList groups;
        QStringList groupLabels;
        qsizetype visibleCount = 0;
        QVariantMap counts;
        bool refreshing = false;
        QString refreshingText;
        bool errorBanner = false;
        QString errorText;
        Body body = Body::Loading;
        bool pageLoading = false;
        bool pageFailed = false;
        bool canRefresh = false;
        bool sectionRetry = false;
        bool operator==(const Shown&) const = default;
    };

    void checkSource();
    void rebuild();
    void jumpToTop();
    void commitSearch();

    Parts parts_;
    MediaKind kind_;
    CatalogGridModel grid_;
    CatalogQueryCache queryCache_;
    std::unique_ptr<OneShotTimer> debounce_;
    QString fieldText_;
    QString query_;
    std::optional<QString> group_;
    SortOption sort_ = SortOption::defaultOrder;
    CatalogFilterPtr filter_ = CatalogFilter::empty();
    std::optional<QString> sourceId_;
    bool checkedOnce_ = false;
    std::optional<StbCatalogList> lazy_;
    SharedMediaList source_;
    Shown shown_;
    int scrollSerial_ = 0;
    QPointer<CatalogFilterSheetModel> filterSheet_;
};

}  // namespace oxlen
