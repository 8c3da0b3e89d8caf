/*
 * Turns mouse, hover and key events into two state flags and the signals for taps, right-clicks
 * and hover. The flags change only through setHovered() and setPressed(), which signal real
 * changes alone; signals that start a user's action are emitted inside guarded().
 */
#include "ui/design/pressable_area.h"

#include "core/util/async.h"

#include <QCursor>

namespace oxlen {

PressableArea::PressableArea(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setActiveFocusOnTab(true);
    updateCursor();
}

void PressableArea::hoverEnterEvent(QHoverEvent* event) {
    if (isEnabled()) setHovered(true, true);
    event->accept();
}

void PressableArea::hoverLeaveEvent(QHoverEvent* event) {
    setHovered(false, true);
    event->accept();
}

void PressableArea::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled()) return event->ignore();
    if (event->button() == Qt::RightButton) {
        const QPointF position = event->position();
        // Fires on the press, not the release, and leaves `pressed` as it is.
        guarded([&] { Q_EMIT rightClicked(position); });
        return event->accept();
    }
    if (event->button() != Qt::LeftButton) return event->ignore();
    setPressed(true);
    // Accepting makes this item the mouse grabber, so the release arrives here even when the
    // pointer has left.
    event->accept();
}

void PressableArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return event->ignore();
    // The state is settled before tapped() goes out, so a handler sees the area already released.
    setPressed(false);
    event->accept();
    // Letting go outside the area cancels the tap.
    if (isEnabled() && contains(event->position())) guarded([&] { Q_EMIT tapped(); });
}

void PressableArea::mouseUngrabEvent() {
    // Another item, such as a flickable, took over the mouse: the press ends without a tap.
    setPressed(false);
}

void PressableArea::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Keypad Enter carries KeypadModifier, so that one is masked out; with any other modifier, as
    // in Ctrl+Enter, the key is passed on.
    if (!activates || !isEnabled() || (event->modifiers() & ~Qt::KeypadModifier)) return event->ignore();
    event->accept();
    guarded([&] { Q_EMIT tapped(); });
}

void PressableArea::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // Comes for the effective state, so disabling a parent ends up here too.
    if (change != ItemEnabledHasChanged) return;
    updateCursor();
    if (!value.boolValue) {
        setPressed(false);
        setHovered(false, false);
    }
}

void PressableArea::setHovered(bool hovered, bool tell) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    Q_EMIT hoveredChanged();
    // Comes after hoveredChanged(), so the property and its bindings are up to date when the
    // handler runs.
    if (tell) guarded([&] { Q_EMIT hover(hovered); });
}

void PressableArea::setPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    Q_EMIT pressedChanged();
}

void PressableArea::updateCursor() {
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace oxlen

#include "moc_pressable_area.cpp"
