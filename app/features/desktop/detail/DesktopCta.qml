import QtQuick
import Oxlen

// The page's primary button: the play icon and the label on the accent colour, darker while
// hovered. Without an action it is dimmed to 40 % and does not react.
DesktopPressable {
    id: cta

    property bool actionable: true
    property string glyph: Icons.play
    property string text

    enabled: cta.actionable
    implicitHeight: 40
    implicitWidth: content.implicitWidth + 36
    label: cta.text
    opacity: cta.actionable ? 1 : 0.4

    Rectangle {
        anchors.fill: parent
        color: cta.hovered ? Qt.darker(DesktopTokens.accent, 1.18) : DesktopTokens.accent
        radius: 6

        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }
    Row {
        id: content

        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            glyph: cta.glyph
            size: 17
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: cta.text
            textStyle: DesktopTokens.style({
                    "color": "white",
                    "size": 13,
                    "weight": 500
                })
        }
    }
}
