import QtQuick
import Oxlen

// One choice of the live category bar.
DesktopPressable {
    id: chip

    property string text

    implicitHeight: 30
    implicitWidth: labelText.implicitWidth + 22
    label: chip.text

    Rectangle {
        anchors.fill: parent
        color: chip.selected ? Qt.rgba(DesktopTokens.accent.r, DesktopTokens.accent.g, DesktopTokens.accent.b, 0.18) : chip.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
        radius: height / 2
    }
    StyledText {
        id: labelText

        anchors.centerIn: parent
        color: chip.selected ? DesktopTokens.accentText : DesktopTokens.secondaryText
        elide: Text.ElideRight
        maximumLineCount: 1
        text: chip.text
        textStyle: DesktopTokens.style({
                "size": 12,
                "weight": chip.selected ? 500 : 400
            })
        width: Math.min(implicitWidth, chip.width - 22)
    }
}
