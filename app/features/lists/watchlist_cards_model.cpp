/*
 * Serves one section of cards to a view as a flat list model. setItems() replaces the rows with a
 * full reset, while setRemoving() and retranslate() keep the rows and announce just the roles they
 * affect. data() works the texts out on request from the held items, the current localizations and
 * the removing set, so a change to one of these inputs has to be followed by a signal.
 */
#include "features/lists/watchlist_cards_model.h"

#include "features/desktop/desktop_page_stack.h"  // the item's metatype

#include "core/services/catalog/watchlist_cards.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"

namespace oxlen {

WatchlistCardsModel::WatchlistCardsModel(const AppTexts& texts, Cards cards, QObject* parent)
    : QAbstractListModel(parent), texts_(texts), cards_(cards) {}

void WatchlistCardsModel::setItems(MediaList items) {
    if (items == items_) return;
    const int before = count();
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
    // Sent after the reset has ended, so a handler reading count gets the new size; swapping three
    // items for three others sends no countChanged.
    if (count() != before) Q_EMIT countChanged();
}

void WatchlistCardsModel::setRemoving(const QSet<QString>& ids) {
    if (ids == removing_) return;
    // The new set is in place before the signals, as data() reads it to answer RemovableRole.
    // Going from {a} to {b} signals the rows of a and b and leaves the rest alone.
    const QSet<QString> old = std::exchange(removing_, ids);
    for (int row = 0; row < count(); ++row) {
        const QString& id = items_[size_t(row)]->id();
        if (old.contains(id) != removing_.contains(id)) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at, {RemovableRole});
        }
    }
}

void WatchlistCardsModel::retranslate() {
    // An empty model has no last row: count() - 1 would be -1.
    if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1), {TitleRole, LineRole, LabelRole});
}

int WatchlistCardsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant WatchlistCardsModel::data(const QModelIndex& index, int role) const {
    if (index.row() < 0 || index.row() >= count()) return {};
    const MediaItemPtr& item = items_[size_t(index.row())];
    const AppLocalizations& l10n = texts_.localizations();
    const auto line = [&] {
        return cards_ == Cards::channels ? watchlistChannelLine(l10n, *item) : watchlistPosterMeta(l10n, *item);
    };
    switch (role) {
        case IdRole: return item->id();
        case TitleRole: return displayName(l10n, item->name());
        case LineRole: return line();
        case ImageRole: return item->imageUrl();
        case LabelRole: return watchlistCardLabel(displayName(l10n, item->name()), line());
        case ItemRole: return QVariant::fromValue(item);
        case RemovableRole: return !removing_.contains(item->id());
        default: return {};
    }
}

QHash<int, QByteArray> WatchlistCardsModel::roleNames() const {
    return {{IdRole, "itemId"},       {TitleRole, "title"},    {LineRole, "line"},          {ImageRole, "imageUrl"},
            {LabelRole, "cardLabel"}, {ItemRole, "mediaItem"}, {RemovableRole, "removable"}};
}

}  // namespace oxlen

#include "moc_watchlist_cards_model.cpp"
