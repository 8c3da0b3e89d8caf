import QtQuick
import Oxlen

// One row of the checklist dialog: a check box (accent with a white tick when set, a grey border
// when clear), then the label. The row takes the focus; the box does not.
DesktopPressable {
    id: row

    property bool checked: false

    Accessible.checkable: true
    Accessible.checked: row.checked
    Accessible.role: Accessible.CheckBox
    implicitHeight: Math.max(48, text.implicitHeight + 16)
    implicitWidth: 6 + box.width + 6 + text.implicitWidth + 8

    Rectangle {
        anchors.fill: parent
        color: row.hovered ? DesktopTokens.hoverFill : "transparent"
        radius: 7
    }
    Rectangle {
        id: box

        anchors.verticalCenter: parent.verticalCenter
        border.color: row.checked ? DesktopTokens.accent : "#4a4b55"
        border.width: row.checked ? 0 : 2
        color: row.checked ? DesktopTokens.accent : "transparent"
        height: 18
        objectName: "desktop-dialog-check-box"
        radius: 3
        width: 18
        x: 6

        Icon {
            anchors.centerIn: parent
            color: "#ffffff"
            glyph: Icons.check
            size: 16
            visible: row.checked
        }
    }
    StyledText {
        id: text

        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: row.label
        textStyle: DesktopTokens.style({
                "size": 13
            })
        width: parent.width - x - 8
        wrapMode: Text.Wrap
        x: box.x + box.width + 6
    }
}
