import QtQuick
import Oxlen

// A progress ring (white unless told) turning once a second; lets pointer events through.
Item {
    id: spinner

    property color color: "#ffffff"
    property real size: 48

    height: spinner.size
    width: spinner.size

    Rectangle {
        anchors.fill: parent
        border.color: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.25)
        border.width: 4
        color: "transparent"
        radius: width / 2
    }
    Item {
        anchors.fill: parent
        clip: true

        PacedLoop on rotation {
            duration: 1000
            from: 0
            running: spinner.visible
            to: 360
        }

        Rectangle {
            color: spinner.color
            height: 4
            radius: 2
            width: spinner.size / 2
            x: spinner.size / 2
            y: 0
        }
    }
}
