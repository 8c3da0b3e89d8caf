import QtQuick
import Oxlen
import QtQuick.Templates as T

// One choice of an option sheet: the label (in the accent colour when selected), the subtitle
// below it when there is one, and a check mark at the end when selected. One button, at least 48
// high, without a background of its own when selected.
T.AbstractButton {
    id: row

    required property string label
    required property bool selected
    required property string subtitle
    required property string value

    Accessible.checkable: true
    Accessible.checked: row.selected
    Accessible.name: row.subtitle === "" ? row.label : row.label + ", " + row.subtitle
    Accessible.role: Accessible.RadioButton
    Accessible.selected: row.selected
    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(48, row.implicitContentHeight + 16)
    leftPadding: 12
    rightPadding: 12
    objectName: "option-row-" + row.value

    background: Rectangle {
        color: row.hovered || row.visualFocus ? DesktopTokens.hoverFill : "transparent"
        radius: 8
    }
    contentItem: Item {
        implicitHeight: Math.max(20, row.subtitle === "" ? 20 : 38)

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            StyledText {
                objectName: "option-label"
                text: row.label
                textStyle: DesktopTokens.style({
                        "size": 15,
                        "weight": 500,
                        "color": row.selected ? DesktopTokens.accent : DesktopTokens.text
                    })
                width: parent.width
            }
            StyledText {
                objectName: "option-subtitle"
                text: row.subtitle
                textStyle: DesktopTokens.style({
                        "size": 12,
                        "color": DesktopTokens.mutedText
                    })
                visible: row.subtitle !== ""
                width: parent.width
            }
        }
        Icon {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.accent
            glyph: Icons.check
            objectName: "option-check"
            size: 20
            visible: row.selected
        }
    }

    Keys.onEnterPressed: row.clicked()
    Keys.onReturnPressed: row.clicked()
}
