import QtQuick
import Oxlen

// A pill-shaped TV-style button; without an action it is drawn faded and does nothing.
TvFocusable {
    id: button

    property string icon
    property string label

    signal pressed

    controlEnabled: button.hasSelect
    implicitHeight: 38
    implicitWidth: row.implicitWidth + 34
    objectName: "tv-button"
    scale: button.activeFocus && button.controlEnabled ? 1.06 : 1
    semanticLabel: button.label

    Behavior on scale {
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    onSelectedAction: button.pressed()

    Rectangle {
        anchors.fill: parent
        color: button.controlEnabled ? (button.activeFocus ? "#f2f2f2" : Qt.rgba(1, 1, 1, 0.14)) : Qt.rgba(0.95, 0.95, 0.95, button.activeFocus ? 0.4 : 0.08)
        radius: height / 2

        Behavior on color {
            ColorAnimation {
                duration: 200
            }
        }
    }
    Row {
        id: row

        anchors.centerIn: parent
        opacity: button.controlEnabled ? 1 : 0.4
        spacing: 7

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            color: button.activeFocus && button.controlEnabled ? "#111317" : "white"
            glyph: button.icon
            size: 15
            visible: button.icon !== ""
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            color: button.activeFocus && button.controlEnabled ? "#111317" : "white"
            maximumLineCount: 1
            text: button.label
            textStyle: DesktopTokens.style({
                    "size": 16,
                    "weight": 600
                })
        }
    }
}
