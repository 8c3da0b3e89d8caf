import QtQuick
import Oxlen

// The player's page: the window's top layer while a player shows, over the shell and its pages.
Item {
    id: playerLayer

    required property PlayerPages pages
    readonly property PlayerSession session: playerLayer.pages ? playerLayer.pages.current : null

    objectName: "player-layer"
    visible: playerLayer.session !== null

    Loader {
        active: playerLayer.session !== null
        anchors.fill: parent
        focus: true

        // qmllint disable unqualified
        sourceComponent: PlayerScreen {
            session: playerLayer.session
        }
        // qmllint enable unqualified
    }
}
