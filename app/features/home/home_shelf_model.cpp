/*
 * Serves the cards of one shelf, recent channels or series, from a shared list. The card kind is
 * fixed at construction and decides in data which text builder runs and which roles carry text.
 * Texts are built at each read and not stored, so after a language change textsChanged only has to
 * tell the rows.
 */
#include "features/home/home_shelf_model.h"

#include "features/desktop/desktop_page_stack.h"  // the item's metatype

#include "core/services/catalog/home_shelf_cards.h"
#include "l10n/app_texts.h"

namespace oxlen {

HomeShelfModel::HomeShelfModel(const AppTexts& texts, Cards cards, QObject* parent)
    : QAbstractListModel(parent), texts_(texts), cards_(cards) {}

void HomeShelfModel::setItems(const SharedMediaList& items) {
    // Compares the pointers: another list object resets the rows even if its entries are equal, so
    // callers keep an unchanged list.
    if (items == items_) return;
    const int before = count();
    beginResetModel();
    // items_ may only change between begin and end of the reset, as views read the rows through
    // it.
    items_ = items;
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
}

void HomeShelfModel::textsChanged() {
    if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1));
}

int HomeShelfModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant HomeShelfModel::data(const QModelIndex& index, int role) const {
    // The check against count() also covers a null list, which counts as 0 rows, before items_ is
    // dereferenced.
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const MediaItemPtr& item = (*items_)[size_t(index.row())];
    // Roles alike for both kinds are answered first, without building the card's texts.
    switch (role) {
        case IdRole: return item->id();
        case ImageRole: return item->imageUrl();
        case ItemRole: return QVariant::fromValue(item);
        default: break;
    }
    const AppLocalizations& l10n = texts_.localizations();
    if (cards_ == Cards::channels) {
        const RecentChannelCardText text = recentChannelCardText(l10n, *item);
        switch (role) {
            case TitleRole: return text.name;
            case SecondLineRole: return text.secondLine;
            case LabelRole: return text.accessibleLabel;
            case KickerRole:
            // Roles of the other kind give an empty string, as an invalid variant would reach QML
            // as undefined.
            case MetaRole: return QString();
            default: return {};
        }
    }
    const SeriesCardText text = seriesCardText(l10n, *item);
    switch (role) {
        case TitleRole: return text.title;
        case KickerRole: return text.kicker;
        case MetaRole: return text.meta;
        case LabelRole: return text.accessibleLabel;
        case SecondLineRole: return QString();
        default: return {};
    }
}

QHash<int, QByteArray> HomeShelfModel::roleNames() const {
    return {{IdRole, "itemId"}, {TitleRole, "title"}, {SecondLineRole, "secondLine"}, {KickerRole, "kicker"},
            {MetaRole, "meta"}, {LabelRole, "label"}, {ImageRole, "imageUrl"},        {ItemRole, "mediaItem"}};
}

}  // namespace oxlen

#include "moc_home_shelf_model.cpp"
