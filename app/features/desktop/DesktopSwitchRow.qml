import QtQuick
import Oxlen

// A row with a switch: the whole row is one target; a click, Enter or Space asks for the opposite
// of `value` (the caller sets the new value).
Item {
    id: row

    property string subtitle
    property string title
    property bool value: false

    signal toggled(bool value)

    implicitHeight: Math.max(48, texts.implicitHeight + 20)
    implicitWidth: 32 + texts.implicitWidth + 14 + toggle.width

    DesktopPressable {
        id: press

        Accessible.checkable: true
        Accessible.checked: row.value
        Accessible.description: row.subtitle
        Accessible.role: Accessible.CheckBox
        anchors.fill: parent
        label: row.title
        objectName: "desktop-switch-row-press"

        Accessible.onToggleAction: row.toggled(!row.value)
        onTapped: row.toggled(!row.value)

        Rectangle {
            anchors.fill: parent
            color: press.hovered ? DesktopTokens.hoverFill : "transparent"
        }
    }
    Column {
        id: texts

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: toggle.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        StyledText {
            color: row.enabled ? DesktopTokens.text : DesktopTokens.hintText
            text: row.title
            textStyle: DesktopTokens.style({
                    "size": 13
                })
            width: parent.width
            wrapMode: Text.Wrap
        }
        StyledText {
            color: row.enabled ? DesktopTokens.mutedText : DesktopTokens.hintText
            text: row.subtitle
            textStyle: DesktopTokens.style({
                    "size": 11
                })
            visible: row.subtitle !== ""
            width: parent.width
            wrapMode: Text.Wrap
        }
    }
    DesktopToggle {
        id: toggle

        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        value: row.value
    }
}
