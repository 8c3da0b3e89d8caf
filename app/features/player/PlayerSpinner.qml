import QtQuick

// A white progress ring turning once a second; lets pointer events through.
Item {
    id: spinner

    property real size: 48

    height: spinner.size
    width: spinner.size

    Rectangle {
        anchors.fill: parent
        border.color: "#40ffffff"
        border.width: 4
        color: "transparent"
        radius: width / 2
    }
    Item {
        anchors.fill: parent
        clip: true

        RotationAnimation on rotation {
            duration: 1000
            from: 0
            loops: Animation.Infinite
            running: spinner.visible
            to: 360
        }

        Rectangle {
            color: "#ffffff"
            height: 4
            radius: 2
            width: spinner.size / 2
            x: spinner.size / 2
            y: 0
        }
    }
}
