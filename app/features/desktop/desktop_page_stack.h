#pragma once

// The records of the desktop shell's page stack and the list the view builds its page layers
// from. A stacked page is a sub page (settings pages, help, the source form, the category editor,
// the legal pages) or the detail page of a movie or a series; each slot carries the serial it was
// pushed with, so a page pushed after another was closed never takes over its state. Only the top
// five slots are mounted: a slot below them keeps its entry but its page leaves the view and is
// built anew when it comes back within the top five. UI thread only.

#include "core/models/media.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(oxlen::MediaItemPtr)

namespace oxlen {

// A page of the stack with its own toolbar: its id (for closeSubPage and the shell's checks),
// its title (read again whenever the language or the application's state changes) and its body
// (a QML component).
struct DesktopSubPage {
    QString id;
    std::function<QString()> title;
    QPointer<QObject> body;
};

// Exactly one of the two is set; an entry with an item is a detail page.
struct DesktopStackEntry {
    std::optional<DesktopSubPage> page;
    MediaItemPtr item;

    bool isPage(const QString& pageId) const { return page && page->id == pageId; }
};

struct DesktopStackSlot {
    DesktopStackEntry entry;
    int serial = 0;
};

class DesktopPageStack : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the desktop shell's")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Pages kept alive at the top of the stack.
    static constexpr int kMounted = 5;

    enum Role {
        SerialRole = Qt::UserRole + 1,
        DetailRole,    // a media item's detail page
        PageIdRole,    // a sub page's id; empty for a detail page
        TitleRole,     // a sub page's title
        BodyRole,      // a sub page's body component
        ItemRole,      // a detail page's item (a MediaItemPtr)
        ItemNameRole,  // a detail page's item name
        SeriesRole,    // a detail page of a series
        MountedRole,   // within the top five: its page exists
        TopRole,       // the top page: shown, focusable, animating
    };

    explicit DesktopPageStack(QObject* parent = nullptr);

    int count() const { return int(slots_.size()); }
    const QList<DesktopStackSlot>& stackSlots() const { return slots_; }
    const DesktopStackSlot* top() const { return slots_.isEmpty() ? nullptr : &slots_.last(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void push(DesktopStackSlot slot);
    void removeAt(int index);
    void clear();
    // The titles are read again.
    void titlesChanged();

Q_SIGNALS:
    void countChanged();

private:
    // The mounted and top flags of every row after a change of the stack.
    void placesChanged();

    QList<DesktopStackSlot> slots_;
};

}  // namespace oxlen
