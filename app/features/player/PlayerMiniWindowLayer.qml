import QtQuick
import Oxlen

// The mini window's own small player: a double click returns to the full window, a drag moves the
// window, and while the pointer is over it three buttons show: back to the full window, play/pause
// and leave the player.
MouseArea {
    id: layer

    required property PlayerInput input
    property point pressedAt

    acceptedButtons: Qt.LeftButton
    hoverEnabled: true
    objectName: "desktop-mini-window-layer"

    onDoubleClicked: layer.input.exitMiniWindow()
    onPositionChanged: mouse => {
        if (!layer.pressed)
            return;
        if (Math.abs(mouse.x - layer.pressedAt.x) + Math.abs(mouse.y - layer.pressedAt.y) >= 6)
            layer.input.startWindowDrag();
    }
    onPressed: mouse => layer.pressedAt = Qt.point(mouse.x, mouse.y)

    PlayerShownContent {
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            Row {
                anchors.centerIn: parent
                enabled: layer.containsMouse
                opacity: layer.containsMouse ? 1 : 0
                spacing: 12

                Behavior on opacity {
                    NumberAnimation {
                        duration: 150
                    }
                }

                PlayerRoundButton {
                    glyph: Icons.openInFull
                    objectName: "desktop-mini-window-exit"
                    text: layer.input.backToFullWindowText

                    onClicked: layer.input.exitMiniWindow()
                }
                PlayerRoundButton {
                    glyph: layer.input.playing ? Icons.pause : Icons.play
                    objectName: "desktop-mini-window-play"
                    text: layer.input.playing ? layer.input.pauseText : layer.input.playText

                    onClicked: layer.input.togglePlayback()
                }
                PlayerRoundButton {
                    glyph: Icons.close
                    objectName: "desktop-mini-window-close"
                    text: layer.input.exitPlayerText

                    onClicked: layer.input.closePlayer()
                }
            }
        }
        // qmllint enable unqualified
    }
}
