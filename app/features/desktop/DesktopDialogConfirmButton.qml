import QtQuick
import Oxlen

// The confirm button of the desktop dialogs: filled in the dialog theme's style, or in the danger
// red with `destructive`.
FilledButton {
    id: control

    property bool destructive: false

    objectName: "desktop-dialog-confirm"
    theme: DesktopTheme.form(AppTheme.current)

    background: Rectangle {
        border.color: control.enabled ? control.buttonStyle.border : control.buttonStyle.disabledBorder
        border.width: control.buttonStyle.borderWidth
        color: !control.enabled ? control.buttonStyle.disabledBackground : control.destructive ? "#d64550" : control.buttonStyle.background
        radius: control.buttonStyle.radius

        Rectangle {
            anchors.fill: parent
            color: control.contentColor
            opacity: !control.enabled ? 0 : control.down ? control.buttonStyle.pressedOpacity : control.visualFocus ? control.buttonStyle.focusOpacity : control.hovered ? control.buttonStyle.hoverOpacity : 0
            radius: parent.radius
        }
    }
}
