import QtQuick
import Oxlen

// The switch drawing of a switch row: a track in the accent when on, a light knob at the right
// when on and at the left when off; both glide over 120 ms.
Rectangle {
    id: toggle

    property bool value: false

    Accessible.ignored: true
    color: toggle.value ? DesktopTokens.accent : "#3a3b44"
    height: 21
    objectName: "desktop-toggle"
    radius: 10.5
    width: 36

    Behavior on color {
        enabled: !UiSettings.motionReduced

        ColorAnimation {
            duration: 120
        }
    }

    Rectangle {
        id: knob

        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.text
        height: 15
        objectName: "desktop-toggle-knob"
        radius: 7.5
        width: 15
        x: toggle.value ? toggle.width - 3 - width : 3

        Behavior on x {
            enabled: !UiSettings.motionReduced

            NumberAnimation {
                duration: 120
            }
        }
    }
}
