import QtQuick
import Oxlen

// "Buffering…" once a stall has lasted 700 ms; it never takes pointer events.
Rectangle {
    id: pill

    required property PlayerInput input

    color: "#cc000000"
    height: content.implicitHeight + 16
    objectName: "player-buffering"
    radius: height / 2
    visible: pill.input.bufferingShown
    width: content.implicitWidth + 32

    PlayerShownContent {
        id: content

        anchors.centerIn: parent

        // qmllint disable unqualified
        sourceComponent: Row {
            spacing: 10

            PlayerSpinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: "#ffffff"
                font.pixelSize: 15
                text: pill.input.bufferingText
                textFormat: Text.PlainText
            }
        }
        // qmllint enable unqualified
    }
}
