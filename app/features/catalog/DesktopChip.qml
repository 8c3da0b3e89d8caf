import QtQuick
import Oxlen

// A selectable pill: the label on one line, tinted with the accent colour while selected.
DesktopPressable {
    id: chip

    property string text

    implicitHeight: 34
    implicitWidth: labelText.implicitWidth + 22
    label: chip.text

    Rectangle {
        anchors.fill: parent
        border.color: chip.selected ? "transparent" : DesktopTokens.quietBorder
        border.width: 1
        color: chip.selected ? DesktopTokens.selectedChip : (chip.hovered ? DesktopTokens.hoverFill : "transparent")
        radius: 6
    }
    StyledText {
        id: labelText

        anchors.left: parent.left
        anchors.leftMargin: 11
        anchors.right: parent.right
        anchors.rightMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        objectName: "desktop-chip-label-" + chip.text
        text: chip.text
        textStyle: DesktopTokens.style({
                "color": chip.selected ? DesktopTokens.accentText : DesktopTokens.secondaryText,
                "size": 12
            })
        wrapMode: Text.NoWrap
    }
}
