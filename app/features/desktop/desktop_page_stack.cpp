/*
 * Serves the page stack as a flat list model in which the last row is the top page. Row changes
 * are announced through the model's begin and end calls, and the flags that depend on a row's
 * distance from the top are then announced separately. Titles are not stored but computed on each
 * read.
 */
#include "features/desktop/desktop_page_stack.h"

#include "core/util/guarded.h"

namespace oxlen {

DesktopPageStack::DesktopPageStack(QObject* parent) : QAbstractListModel(parent) {}

int DesktopPageStack::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant DesktopPageStack::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const DesktopStackSlot& slot = slots_.at(index.row());
    const DesktopStackEntry& entry = slot.entry;
    switch (role) {
        case SerialRole: return slot.serial;
        case DetailRole: return entry.item != nullptr;
        case PageIdRole: return entry.page ? entry.page->id : QString();
        case TitleRole: {
            QString title;
            // Calls the title function afresh, so announcing `TitleRole` is enough to make views
            // fetch the new text.
            if (entry.page && entry.page->title) guarded([&] { title = entry.page->title(); });
            return title;
        }
        case BodyRole: return QVariant::fromValue(entry.page ? entry.page->body.data() : nullptr);
        case ItemRole: return entry.item ? QVariant::fromValue(entry.item) : QVariant();
        case ItemNameRole: return entry.item ? entry.item->name() : QString();
        case SeriesRole: return entry.item && entry.item->kind() == MediaKind::series;
        // With seven slots, rows 2 to 6 are mounted; with three, the bound is -2 and every row is.
        case MountedRole: return index.row() >= count() - kMounted;
        case TopRole: return index.row() == count() - 1;
        default: return {};
    }
}

QHash<int, QByteArray> DesktopPageStack::roleNames() const {
    return {{SerialRole, "serial"},   {DetailRole, "detail"}, {PageIdRole, "pageId"},     {TitleRole, "title"},
            {BodyRole, "body"},       {ItemRole, "item"},     {ItemNameRole, "itemName"}, {SeriesRole, "series"},
            {MountedRole, "mounted"}, {TopRole, "onTop"}};
}

void DesktopPageStack::push(DesktopStackSlot slot) {
    beginInsertRows({}, count(), count());
    slots_.append(std::move(slot));
    endInsertRows();
    // Other rows change too: a sixth push makes row 0 lose its mounted flag and row 4 its top
    // flag.
    placesChanged();
    Q_EMIT countChanged();
}

void DesktopPageStack::removeAt(int index) {
    if (index < 0 || index >= count()) return;
    beginRemoveRows({}, index, index);
    slots_.removeAt(index);
    endRemoveRows();
    // Going from six slots to five mounts row 0 again.
    placesChanged();
    Q_EMIT countChanged();
}

void DesktopPageStack::clear() {
    if (slots_.isEmpty()) return;
    beginResetModel();
    slots_.clear();
    endResetModel();
    Q_EMIT countChanged();
}

void DesktopPageStack::titlesChanged() {
    if (!slots_.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1), {TitleRole});
}

void DesktopPageStack::placesChanged() {
    if (!slots_.isEmpty()) Q_EMIT dataChanged(index(0), index(count() - 1), {MountedRole, TopRole});
}

}  // namespace oxlen

#include "moc_desktop_page_stack.cpp"
