#pragma once

// The filter dialog of a movie or series catalog: watch status, downloaded only, minimum rating,
// decade and genre. There is no apply step: every choice makes a new filter and hands it to the
// catalog at once. A chip chosen again sets the same value again (chips never toggle off); each
// section's "All" clears its criterion. The genre and decade choices are fixed at opening.

#include "core/services/catalog/catalog_filter.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace oxlen {

class AppTexts;

class CatalogFilterSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalog screen")
    // Each { key, title, choices: [{ label, selected }] }: "watch", "rating", then "year" and
    // "genre" when the catalog has any.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(bool downloadedOnly READ downloadedOnly NOTIFY changed)
    Q_PROPERTY(bool canReset READ canReset NOTIFY changed)
public:
    static constexpr double kMinRatings[] = {5.0, 6.0, 7.0, 8.0};

    CatalogFilterSheetModel(CatalogFilterPtr filter, std::vector<GenreChoice> genres, std::vector<int> decades,
                            const AppTexts& texts, std::function<void(const CatalogFilterPtr&)> onChanged,
                            QObject* parent = nullptr);

    const CatalogFilterPtr& filter() const { return filter_; }
    QVariantList sections() const;
    bool downloadedOnly() const { return filter_->downloadedOnly(); }
    bool canReset() const { return filter_->isActive(); }

    // The choice at `index` of the section `key` (0 is each section's "All").
    Q_INVOKABLE void choose(const QString& key, int index);
    Q_INVOKABLE void setDownloadedOnly(bool on);
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();

private:
    void update(CatalogFilterPtr filter);

    CatalogFilterPtr filter_;
    std::vector<GenreChoice> genres_;
    std::vector<int> decades_;
    const AppTexts& texts_;
    std::function<void(const CatalogFilterPtr&)> onChanged_;
};

}  // namespace oxlen
