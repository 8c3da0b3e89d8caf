#pragma once

// What the desktop's screen tests share: items found anywhere in the window (dialogs and menus
// sit in its overlay, outside the content), real clicks on them and held keys.

#include "support/screen/screen_window.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace oxlen::test {

// The first visible item of the window with that object name, or null.
inline QQuickItem* shownItem(QQuickWindow& window, const QString& name) {
    const QList<QQuickItem*> found = findItems(
        window.contentItem(), [&](QQuickItem* item) { return item->objectName() == name && item->isVisible(); });
    return found.isEmpty() ? nullptr : found.first();
}

// The item's point (its centre unless given) in the window.
inline QPoint windowPoint(const QQuickItem* item, std::optional<QPointF> at = std::nullopt) {
    return item->mapToScene(at.value_or(QPointF(item->width() / 2, item->height() / 2))).toPoint();
}

inline void click(QQuickWindow& window, const QQuickItem* item, Qt::MouseButton button = Qt::LeftButton,
                  std::optional<QPointF> at = std::nullopt) {
    QTest::mouseClick(&window, button, Qt::NoModifier, windowPoint(item, at));
}

// A key held down: a press that the system repeats (only the repeat is sent), then the release.
inline void heldKey(QQuickWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    qt_handleKeyEvent(&window, QEvent::KeyPress, key, modifiers, QString(), /*autorep=*/true);
    qt_handleKeyEvent(&window, QEvent::KeyRelease, key, modifiers, QString(), /*autorep=*/false);
    QCoreApplication::processEvents();
}

}  // namespace oxlen::test
