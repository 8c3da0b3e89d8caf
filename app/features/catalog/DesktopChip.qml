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
    // The desktop's 12 px style, set as constants: a head makes a row of chips at once.
    Text {
        id: labelText

        anchors.left: parent.left
        anchors.leftMargin: 11
        anchors.right: parent.right
        anchors.rightMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        color: chip.selected ? DesktopTokens.accentText : DesktopTokens.secondaryText
        elide: Text.ElideRight
        font.pixelSize: 12
        lineHeight: 15
        lineHeightMode: Text.FixedHeight
        maximumLineCount: 1
        objectName: "desktop-chip-label-" + chip.text
        text: chip.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
    }
}
