import QtQuick
import Oxlen

// The page's secondary button, the one outlined style of the detail pages: a 1 px grey border,
// a 15 px icon and light text on no fill; muted while disabled.
DesktopPressable {
    id: ghost

    property bool actionable: true
    property string glyph
    property string text

    enabled: ghost.actionable
    implicitHeight: 40
    implicitWidth: content.implicitWidth + 28
    label: ghost.text

    Rectangle {
        anchors.fill: parent
        border.color: DesktopTokens.outlinedBorder
        border.width: 1
        color: ghost.hovered ? DesktopTokens.hoverFill : "transparent"
        radius: 6
    }
    Row {
        id: content

        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            color: ghost.actionable ? DesktopTokens.text : DesktopTokens.hintText
            glyph: ghost.glyph
            size: 15
            visible: ghost.glyph !== ""
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: ghost.text
            textStyle: DesktopTokens.style({
                    "color": ghost.actionable ? DesktopTokens.text : DesktopTokens.hintText,
                    "size": 13
                })
        }
    }
}
