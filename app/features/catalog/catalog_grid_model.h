#pragma once

// The tiles of a catalog's poster grid: a list model over the query's result list, which it holds
// (never a copy). It resets only for a new result list; the in-list mark follows the watchlist by
// a dataChanged of that role alone.

#include "core/models/media.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QSet>
#include <QString>

#include <memory>

namespace oxlen {

using SharedMediaList = std::shared_ptr<const MediaList>;

class AppTexts;

class CatalogGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the catalog screen's")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, MetaRole, ImageRole, InListRole, LabelRole, ItemRole };

    explicit CatalogGridModel(const AppTexts& texts, QObject* parent = nullptr);

    int count() const { return items_ ? int(items_->size()) : 0; }
    const SharedMediaList& items() const { return items_; }
    // Resets when `items` is another list than the one held.
    void setItems(const SharedMediaList& items);
    // The watchlist's ids; tells the rows whose mark changed.
    void setInList(QSet<QString> ids);
    // Both at once: a new list resets with its marks, without going over the rows it replaces.
    void show(const SharedMediaList& items, QSet<QString> inListIds);
    MediaItemPtr itemAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "<year> · <genre>", each part when not empty.
    static QString metaOf(const MediaItem& item);

Q_SIGNALS:
    void countChanged();

private:
    const AppTexts& texts_;
    SharedMediaList items_;
    QSet<QString> inList_;
};

}  // namespace oxlen
