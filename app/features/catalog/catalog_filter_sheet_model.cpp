/*
 * Turns a filter into chip rows and turns a tapped chip back into a new filter. sections()
 * rebuilds its rows from the current filter on each read, while choose() maps a section key and
 * chip index to one change. The chip order in both must agree: index 0 clears a criterion, and
 * index n stands for entry n-1 of the list behind the section. Edits go through update(), which
 * swaps the filter, signals and then calls the owner's callback.
 */
#include "features/catalog/catalog_filter_sheet_model.h"

#include "core/util/guarded.h"
#include "l10n/app_texts.h"

#include <QVariantMap>

namespace oxlen {

namespace {

QVariantMap choice(const QString& label, bool selected) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("selected"), selected}};
}

QVariantMap section(const QString& key, const QString& title, const QVariantList& choices) {
    return {{QStringLiteral("key"), key}, {QStringLiteral("title"), title}, {QStringLiteral("choices"), choices}};
}

}  // namespace

// A null filter becomes the empty one, so filter_ can be dereferenced without a check.
CatalogFilterSheetModel::CatalogFilterSheetModel(CatalogFilterPtr filter, std::vector<GenreChoice> genres,
                                                 std::vector<int> decades, const AppTexts& texts,
                                                 std::function<void(const CatalogFilterPtr&)> onChanged,
                                                 QObject* parent)
    : QObject(parent),
      filter_(filter ? std::move(filter) : CatalogFilter::empty()),
      genres_(std::move(genres)),
      decades_(std::move(decades)),
      texts_(texts),
      onChanged_(std::move(onChanged)) {
    // Labels are built when sections() is read, so a language change only has to make its readers
    // ask again.
    connect(&texts_, &AppTexts::languageChanged, this, &CatalogFilterSheetModel::changed);
}

QVariantList CatalogFilterSheetModel::sections() const {
    const AppLocalizations& l10n = texts_.localizations();
    const CatalogFilter& f = *filter_;
    QVariantList out;
    out << section(QStringLiteral("watch"), l10n.filterWatchStatus(),
                   {choice(l10n.filterAll(), f.watch() == WatchFilter::any),
                    choice(l10n.filterWatched(), f.watch() == WatchFilter::watched),
                    choice(l10n.filterUnwatched(), f.watch() == WatchFilter::unwatched)});
    QVariantList ratings{choice(l10n.filterAll(), !f.minRating())};
    // The values choose() stores come from this same array, so the exact comparison of doubles
    // finds the chip; 7.0 is shown as "7+".
    for (const double r : kMinRatings) ratings << choice(QString::number(int(r)) + u'+', f.minRating() == r);
    out << section(QStringLiteral("rating"), l10n.filterMinRating(), ratings);
    if (!decades_.empty()) {
        QVariantList years{choice(l10n.filterAll(), !f.decade())};
        // A decade is held as its first year: 1990 reads "1990–1999".
        for (const int d : decades_) years << choice(QStringLiteral("%1\u2013%2").arg(d).arg(d + 9), f.decade() == d);
        out << section(QStringLiteral("year"), l10n.filterYear(), years);
    }
    if (!genres_.empty()) {
        QVariantList genres{choice(l10n.filterAll(), !f.genre())};
        for (const GenreChoice& g : genres_) genres << choice(g.label, f.genre() == g.key);
        out << section(QStringLiteral("genre"), l10n.filterGenre(), genres);
    }
    return out;
}

void CatalogFilterSheetModel::choose(const QString& key, int index) {
    guarded([&] {
        if (index < 0) return;
        const size_t i = size_t(index);
        CatalogFilterChanges changes;
        if (key == u"watch") {
            if (index > 2) return;
            // The cast needs WatchFilter to number its values in the order of the chips in
            // sections().
            changes.watch = WatchFilter(index);
        } else if (key == u"rating") {
            // An index equal to the array's size is still valid because "All" takes 0: of four
            // ratings, index 4 picks entry 3 (8.0) and 5 is ignored.
            if (i > std::size(kMinRatings)) return;
            changes.minRating = index == 0 ? std::optional<double>() : kMinRatings[i - 1];
        } else if (key == u"year") {
            if (i > decades_.size()) return;
            changes.decade = index == 0 ? std::optional<int>() : decades_[i - 1];
        } else if (key == u"genre") {
            if (i > genres_.size()) return;
            changes.genre = index == 0 ? std::optional<QString>() : genres_[i - 1].key;
        } else {
            return;
        }
        update(filter_->copyWith(changes));
    });
}

void CatalogFilterSheetModel::setDownloadedOnly(bool on) {
    guarded([&] { update(filter_->copyWith({.downloadedOnly = on})); });
}

void CatalogFilterSheetModel::reset() {
    guarded([&] {
        // With no criterion active nothing is signalled and the callback isn't called.
        if (canReset()) update(CatalogFilter::empty());
    });
}

// The new filter is stored before the signal, so whoever reads sections() in answer to it sees the
// new selection. The callback may be empty.
void CatalogFilterSheetModel::update(CatalogFilterPtr filter) {
    filter_ = std::move(filter);
    Q_EMIT changed();
    if (onChanged_) onChanged_(filter_);
}

}  // namespace oxlen

#include "moc_catalog_filter_sheet_model.cpp"
