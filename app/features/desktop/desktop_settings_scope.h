#pragma once

// The marker that tells the shared settings rows to draw themselves as desktop rows: an item
// around the content of the desktop settings page (and of the per-source page and the category
// editor). `DesktopSettingsScope.active()`, asked from any item, answers whether such a marker
// encloses it (also while the item is being made, before it is placed); the answer is looked up
// when asked and never notifies.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>

namespace oxlen {

class DesktopSettingsScopeLookup : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit DesktopSettingsScopeLookup(QObject* attachee) : QObject(attachee) {}
    Q_INVOKABLE bool active() const;
};

class DesktopSettingsScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(oxlen::DesktopSettingsScopeLookup)
public:
    explicit DesktopSettingsScope(QQuickItem* parent = nullptr) : QQuickItem(parent) {}

    // True when a marker encloses `item` (the item itself counts) in the visual tree, or, for an
    // item not placed yet, through the objects that made it.
    static bool encloses(const QQuickItem* item);
    static DesktopSettingsScopeLookup* qmlAttachedProperties(QObject* attachee) {
        return new DesktopSettingsScopeLookup(attachee);
    }
};

}  // namespace oxlen
