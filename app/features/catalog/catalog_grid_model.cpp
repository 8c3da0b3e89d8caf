/*
 * Serves a shared, read-only result list to a grid view and marks the tiles that are in the user's
 * list. A different list resets the model, while a change of marks on the same list only signals
 * the rows affected. Texts are put together when a role is read, so the model stores just the list
 * pointer and the set of marked ids.
 */
#include "features/catalog/catalog_grid_model.h"

#include "features/desktop/desktop_page_stack.h"  // the item's metatype

#include "l10n/app_texts.h"
#include "l10n/display_format.h"

namespace oxlen {

CatalogGridModel::CatalogGridModel(const AppTexts& texts, QObject* parent)
    : QAbstractListModel(parent), texts_(texts) {}

void CatalogGridModel::setItems(const SharedMediaList& items) {
    // Compares pointers, not contents: an equal list in another object still resets.
    if (items == items_) return;
    const int before = count();
    beginResetModel();
    items_ = items;
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
}

void CatalogGridModel::setInList(QSet<QString> ids) {
    if (ids == inList_) return;
    const QSet<QString> old = std::exchange(inList_, std::move(ids));
    for (int row = 0; row < count(); ++row) {
        const QString id = (*items_)[size_t(row)]->id();
        // Only a row whose membership flipped is told: from {a, b} to {b, c}, the rows of a and c.
        // The label goes along because it names the list too.
        if (old.contains(id) != inList_.contains(id)) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at, {InListRole, LabelRole});
        }
    }
}

void CatalogGridModel::show(const SharedMediaList& items, QSet<QString> inListIds) {
    // For the same list the marks alone are compared, which spares the view a reset. Otherwise
    // list and marks change inside one reset, so no tile is read with marks of the earlier set.
    if (items == items_) return setInList(std::move(inListIds));
    const int before = count();
    beginResetModel();
    items_ = items;
    inList_ = std::move(inListIds);
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
}

MediaItemPtr CatalogGridModel::itemAt(int row) const {
    return row >= 0 && row < count() ? (*items_)[size_t(row)] : nullptr;
}

int CatalogGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QString CatalogGridModel::metaOf(const MediaItem& item) {
    QStringList parts;
    if (const QString year = item.year(); !year.isEmpty()) parts << year;
    if (const QString genre = item.genre(); !genre.isEmpty()) parts << genre;
    return parts.join(QStringLiteral(" · "));
}

QVariant CatalogGridModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which itemAt() gives null, as it does past the end or
    // without a list.
    const MediaItemPtr item = itemAt(index.row());
    if (!item) return {};
    switch (role) {
        case IdRole: return item->id();
        case TitleRole: return displayName(texts_.localizations(), item->name());
        case MetaRole: return metaOf(*item);
        case ImageRole: return item->imageUrl();
        case InListRole: return inList_.contains(item->id());
        // One text for the whole tile: title, then "1999 · Drama" if there is any meta, then the
        // list mark, joined by commas.
        case LabelRole: {
            QStringList parts{displayName(texts_.localizations(), item->name())};
            if (const QString meta = metaOf(*item); !meta.isEmpty()) parts << meta;
            if (inList_.contains(item->id())) parts << texts_.localizations().myListIn();
            return parts.join(QStringLiteral(", "));
        }
        case ItemRole: return QVariant::fromValue(item);
        default: return {};
    }
}

QHash<int, QByteArray> CatalogGridModel::roleNames() const {
    return {{IdRole, "itemId"},     {TitleRole, "title"}, {MetaRole, "meta"},     {ImageRole, "imageUrl"},
            {InListRole, "inList"}, {LabelRole, "label"}, {ItemRole, "mediaItem"}};
}

}  // namespace oxlen

#include "moc_catalog_grid_model.cpp"
