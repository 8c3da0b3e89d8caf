import QtQuick
import Oxlen
import QtQuick.Templates as T

// A card: the surface colour, a faint border, corners of 16.
T.Frame {
    id: control

    property Theme theme: AppTheme.current

    implicitHeight: Math.max(control.implicitBackgroundHeight, control.contentHeight + control.topPadding + control.bottomPadding)
    implicitWidth: Math.max(control.implicitBackgroundWidth, control.contentWidth + control.leftPadding + control.rightPadding)
    padding: 16

    background: Rectangle {
        border.color: control.theme.card.border
        border.width: control.theme.card.borderWidth
        color: control.theme.card.background
        radius: control.theme.card.radius
    }
}
