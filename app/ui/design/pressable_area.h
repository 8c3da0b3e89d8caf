#pragma once

// The pressable area of the desktop pages: a click, or Enter, keypad Enter or Space while
// focused (held keys repeat), runs the tap; a secondary click runs the right-click with the
// position. It is enabled through the item's `enabled`; disabled it shows the arrow cursor and
// ignores keys. Hover changes tell `hover(bool)`; becoming disabled while hovered clears the
// hover without telling.

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

namespace oxlen {

class PressableArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
public:
    explicit PressableArea(QQuickItem* parent = nullptr);

    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }

Q_SIGNALS:
    void tapped();
    void rightClicked(QPointF position);
    void hover(bool hovering);
    void hoveredChanged();
    void pressedChanged();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void keyPressEvent(QKeyEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setHovered(bool hovered, bool tell);
    void setPressed(bool pressed);
    void updateCursor();

    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace oxlen
