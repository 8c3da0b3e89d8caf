import QtQuick
import Oxlen

// The seek presses' sum ("+30s"), for 900 ms after the last press.
Rectangle {
    id: bubble

    required property PlayerInput input

    color: "#cc000000"
    height: 48
    objectName: "player-seek-bubble"
    radius: 24
    visible: bubble.input.seekFeedbackVisible
    width: Math.max(96, content.implicitWidth + 40)

    PlayerShownContent {
        id: content

        anchors.centerIn: parent

        // qmllint disable unqualified
        sourceComponent: Text {
            color: "#ffffff"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            objectName: "player-seek-bubble-text"
            text: bubble.input.seekFeedbackText
            textFormat: Text.PlainText
        }
        // qmllint enable unqualified
    }
}
