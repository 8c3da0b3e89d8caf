import QtQuick
import Oxlen
import QtQuick.Templates as T

// A choice chip: drawn 32 high inside a 48 high area, a check mark while checked.
T.AbstractButton {
    id: control

    readonly property chipStyle chipStyle: control.theme.chip
    readonly property color contentColor: control.enabled ? control.chipStyle.label.color : control.chipStyle.disabledForeground
    property Theme theme: AppTheme.current

    checkable: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: control.chipStyle.minHeight
    implicitWidth: control.implicitContentWidth + 24

    background: Item {
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            border.color: control.chipStyle.border
            border.width: control.chipStyle.borderWidth
            color: control.checked ? control.chipStyle.selectedBackground : control.chipStyle.background
            height: control.chipStyle.height
            radius: control.chipStyle.radius
            width: parent.width

            Rectangle {
                anchors.fill: parent
                color: control.contentColor
                opacity: control.down ? 0.10 : control.visualFocus ? 0.10 : control.hovered ? 0.08 : 0
                radius: parent.radius
            }
        }
    }
    contentItem: ButtonContent {
        color: control.contentColor
        glyph: control.checked ? Icons.check : ""
        glyphColor: control.chipStyle.checkmark
        iconSize: 18
        spacing: 6
        text: control.text
        textStyle: control.chipStyle.label
    }

    Keys.onEnterPressed: control.toggle()
    Keys.onReturnPressed: control.toggle()
}
