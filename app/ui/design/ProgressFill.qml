import QtQuick
import Oxlen

// The filled part of a progress bar; a sweeping segment when the progress is unknown.
Item {
    id: root

    property color color
    property bool indeterminate: false
    property bool moving: false
    property real position: 0

    clip: true

    Rectangle {
        id: bar

        color: root.color
        height: root.height
        radius: height / 2
        width: root.indeterminate ? root.width * 0.4 : root.width * root.position

        PacedLoop on x {
            duration: 1200
            from: -bar.width
            running: root.moving
            to: root.width
        }
    }
}
