/*
 * Serves one row per channel to a view and answers each role when asked: most values come from the
 * item, while the number and the My list mark are fetched through the lookups. Nothing derived is
 * stored, so the owner must call refreshMarks() when those answers change. The selection is kept
 * as an id, not a row, and so outlives a reset.
 */
#include "features/desktop/live/live_channels_model.h"

#include "core/services/tv/tv_labels.h"
#include "l10n/app_texts.h"
#include "l10n/display_format.h"

namespace oxlen {

LiveChannelsModel::LiveChannelsModel(const AppTexts& texts, Lookups lookups, QObject* parent)
    : QAbstractListModel(parent), texts_(texts), lookups_(std::move(lookups)) {}

void LiveChannelsModel::setItems(const std::shared_ptr<const MediaList>& items) {
    if (items == list_) return;
    // Compared before items_ is replaced, but sent after the reset, when count() already gives the
    // new size.
    const bool countChanges = (items ? items->size() : 0) != items_.size();
    beginResetModel();
    list_ = items;
    items_ = items ? *items : MediaList();
    endResetModel();
    if (countChanges) Q_EMIT countChanged();
}

int LiveChannelsModel::indexOf(const std::optional<QString>& id) const {
    if (!id) return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->textEquals(MediaItem::Text::id, *id)) return int(i);
    return -1;
}

void LiveChannelsModel::setSelectedId(const std::optional<QString>& id) {
    if (id == selectedId_) return;
    // Either id may be absent from the rows; its index is then -1 and no row is told.
    const int before = indexOf(selectedId_);
    selectedId_ = id;
    const int after = indexOf(selectedId_);
    if (before >= 0) Q_EMIT dataChanged(index(before), index(before), {SelectedRole});
    if (after >= 0) Q_EMIT dataChanged(index(after), index(after), {SelectedRole});
}

void LiveChannelsModel::refreshMarks() {
    // InfoRole belongs here because the info line falls back to the number. Without rows the range
    // would end at -1, hence the test.
    if (!items_.empty()) Q_EMIT dataChanged(index(0), index(count() - 1), {InMyListRole, NumberRole, InfoRole});
}

QString LiveChannelsModel::infoLine(const AppTexts& texts, const MediaItem& item, int number) {
    QString first;
    // A quality tag wins over the number. Without one, number 7 in a group shown as News gives "7
    // · News", and number 0 gives just "News".
    if (const auto quality = desktopChannelQuality(item.name()))
        first = *quality;
    else if (number >= 1)
        first = QString::number(number);
    const QString group = tvDisplayLabel(displayGroup(texts.localizations(), item.group()));
    if (first.isEmpty()) return group;
    return first + QStringLiteral(" · ") + group;
}

int LiveChannelsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant LiveChannelsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const MediaItem& item = *items_[size_t(index.row())];
    switch (role) {
        case IdRole: return item.id();
        case NameRole: return displayName(texts_.localizations(), item.name());
        case LogoRole: return item.imageUrl();
        case InfoRole: return infoLine(texts_, item, lookups_.number(item.id()));
        case SelectedRole: return selectedId_ && item.textEquals(MediaItem::Text::id, *selectedId_);
        case InMyListRole: return lookups_.inMyList(item.id());
        case NumberRole: return lookups_.number(item.id());
        case ItemRole: return QVariant::fromValue(items_[size_t(index.row())]);
        default: return {};
    }
}

QHash<int, QByteArray> LiveChannelsModel::roleNames() const {
    return {{IdRole, "channelId"},      {NameRole, "name"},         {LogoRole, "logoUrl"},  {InfoRole, "info"},
            {SelectedRole, "selected"}, {InMyListRole, "inMyList"}, {NumberRole, "number"}, {ItemRole, "media"}};
}

}  // namespace oxlen

#include "moc_live_channels_model.cpp"
