import QtQuick
import Oxlen
import QtQuick.Templates as T

// A season of the series screen's strip: a stadium without border; selected in the primary
// colour with a bold label, else on the low surface with a medium one.
T.AbstractButton {
    id: chip

    readonly property color labelColor: chip.selected ? chip.theme.colors.onPrimary : chip.theme.colors.onSurface
    property bool selected: false
    property Theme theme: AppTheme.current

    implicitHeight: 36
    implicitWidth: chip.implicitContentWidth + 32

    background: Rectangle {
        color: chip.selected ? chip.theme.colors.primary : chip.theme.colors.surfaceContainerLow
        radius: height / 2

        Rectangle {
            anchors.fill: parent
            color: chip.labelColor
            opacity: chip.down ? 0.12 : chip.hovered ? 0.08 : 0
            radius: parent.radius
        }
    }
    contentItem: Text {
        color: chip.labelColor
        font.family: chip.theme.text.labelLarge.font.family
        font.pixelSize: chip.theme.text.labelLarge.font.pixelSize
        font.weight: chip.selected ? Font.Bold : Font.Medium
        horizontalAlignment: Text.AlignHCenter
        text: chip.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
    }

    Keys.onEnterPressed: chip.clicked()
    Keys.onReturnPressed: chip.clicked()
}
