import QtQuick
import Oxlen

// The player's desktop layer over the video: in the mini window its small player, otherwise the
// pointer's activity (it shows the controls, and the pointer hides with them while the video plays)
// and the shortcuts panel.
Item {
    id: layer

    required property PlayerInput input

    objectName: "player-desktop-layer"

    MouseArea {
        acceptedButtons: Qt.NoButton
        anchors.fill: parent
        cursorShape: layer.input.hideCursor ? Qt.BlankCursor : Qt.ArrowCursor
        hoverEnabled: true
        objectName: "player-pointer-activity"
        visible: !layer.input.desktop.miniWindow

        onPositionChanged: layer.input.pointerActivity()
    }
    PlayerShortcutsPanel {
        input: layer.input
        visible: !layer.input.desktop.miniWindow && layer.input.desktop.shortcutsVisible
    }
    PlayerMiniWindowLayer {
        anchors.fill: parent
        input: layer.input
        visible: layer.input.desktop.miniWindow
    }
}
