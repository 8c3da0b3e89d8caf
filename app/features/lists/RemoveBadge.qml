import QtQuick
import Oxlen

// The round remove control of a My list card: a bookmark in the accent colour on a dark disc.
// Inactive (while the card's removal runs) it shows the plain arrow and swallows clicks,
// so the card under it does not open either. Its tooltip and label say "Remove from my list" in
// every list.
Item {
    id: badge

    // False: inert.
    property bool active: false
    property string label
    property real size: 22

    signal activated

    Accessible.name: badge.label
    Accessible.role: Accessible.Button
    height: badge.size
    width: badge.size

    // Under the pressable: takes the clicks (and shows the arrow) while the badge is inert.
    MouseArea {
        id: inert

        acceptedButtons: Qt.AllButtons
        anchors.fill: parent
        cursorShape: Qt.ArrowCursor
        hoverEnabled: true
        objectName: "remove-badge-inert"
    }
    DesktopPressable {
        id: press

        anchors.fill: parent
        enabled: badge.active
        label: badge.label

        onTapped: badge.activated()
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.07, 0.07, 0.09, 0.8)
        radius: badge.size / 2

        Icon {
            anchors.centerIn: parent
            color: DesktopTokens.accent
            glyph: Icons.bookmark
            size: badge.size * 0.55
        }
    }
    DesktopToolTip {
        text: badge.label
        visible: (press.hovered || inert.containsMouse) && badge.label.length > 0
    }
}
