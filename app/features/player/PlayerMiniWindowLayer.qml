import QtQuick
import Oxlen

// The mini window's own small player: a double click returns to the full window, a drag moves the
// window, and while the pointer is over it three buttons show: back to the full window, play/pause
// and leave the player.
MouseArea {
    id: miniLayer

    required property PlayerInput input
    property point pressedAt

    acceptedButtons: Qt.LeftButton
    hoverEnabled: true
    objectName: "desktop-mini-window-layer"

    onDoubleClicked: miniLayer.input.exitMiniWindow()
    onPositionChanged: mouse => {
        if (!miniLayer.pressed)
            return;
        if (Math.abs(mouse.x - miniLayer.pressedAt.x) + Math.abs(mouse.y - miniLayer.pressedAt.y) >= 6)
            miniLayer.input.startWindowDrag();
    }
    onPressed: mouse => miniLayer.pressedAt = Qt.point(mouse.x, mouse.y)

    PlayerShownContent {
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            Row {
                anchors.centerIn: parent
                enabled: miniLayer.containsMouse
                opacity: miniLayer.containsMouse ? 1 : 0
                spacing: 12

                Behavior on opacity {
                    NumberAnimation {
                        duration: 150
                    }
                }

                PlayerRoundButton {
                    glyph: Icons.openInFull
                    objectName: "desktop-mini-window-exit"
                    text: miniLayer.input.backToFullWindowText

                    onClicked: miniLayer.input.exitMiniWindow()
                }
                PlayerRoundButton {
                    glyph: miniLayer.input.playing ? Icons.pause : Icons.play
                    objectName: "desktop-mini-window-play"
                    text: miniLayer.input.playing ? miniLayer.input.pauseText : miniLayer.input.playText

                    onClicked: miniLayer.input.togglePlayback()
                }
                PlayerRoundButton {
                    glyph: Icons.close
                    objectName: "desktop-mini-window-close"
                    text: miniLayer.input.exitPlayerText

                    onClicked: miniLayer.input.closePlayer()
                }
            }
        }
        // qmllint enable unqualified
    }
}
