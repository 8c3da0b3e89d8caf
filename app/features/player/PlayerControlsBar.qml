import QtQuick
import Oxlen

// The least controls over the video: back at the top, play/pause and the time read-out at the
// bottom. They fade with the controls' visibility (180 ms) and take no input while hidden.
Item {
    id: bar

    required property PlayerInput input
    readonly property bool shown: bar.input.controlsVisible && !bar.input.desktop.miniWindow

    enabled: bar.shown
    objectName: "player-controls"
    opacity: bar.shown ? 1 : 0
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation {
            duration: 180
        }
    }

    Connections {
        function onFocusControlsRequested() {
            playPause.forceActiveFocus();
        }

        target: bar.input
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 96

        gradient: Gradient {
            GradientStop {
                color: "#99000000"
                position: 0
            }
            GradientStop {
                color: "#00000000"
                position: 1
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 124

        gradient: Gradient {
            GradientStop {
                color: "#00000000"
                position: 0
            }
            GradientStop {
                color: "#b3000000"
                position: 1
            }
        }
    }
    PlayerRoundButton {
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.top: parent.top
        anchors.topMargin: 20
        glyph: Icons.arrowBack
        objectName: "player-back"
        text: bar.input.backText

        onActiveFocusChanged: bar.input.setControlsFocused(activeFocus)
        onClicked: bar.input.closePlayer()
    }
    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.left: parent.left
        anchors.leftMargin: 24
        spacing: 16

        PlayerRoundButton {
            id: playPause

            glyph: bar.input.playing ? Icons.pause : Icons.play
            objectName: "player-play-pause"
            size: 52
            text: bar.input.playing ? bar.input.pauseText : bar.input.playText

            onActiveFocusChanged: bar.input.setControlsFocused(activeFocus)
            onClicked: bar.input.togglePlayback()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: "#ffffff"
            font.pixelSize: 15
            objectName: "player-time"
            text: bar.input.timeText
            textFormat: Text.PlainText
            visible: bar.input.timelineShown
        }
    }
}
