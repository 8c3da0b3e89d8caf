import QtQuick
import Oxlen

// A round icon button over the preview: its plate shows while the pointer is over it.
DesktopPressable {
    id: button

    property string glyph

    implicitHeight: 40
    implicitWidth: 40

    Rectangle {
        anchors.centerIn: parent
        color: button.hovered ? Qt.rgba(0, 0, 0, 0.6) : "transparent"
        height: 30
        radius: 15
        width: 30
    }
    Icon {
        anchors.centerIn: parent
        color: "white"
        glyph: button.glyph
        size: 18
    }
    DesktopToolTip {
        text: button.label
        visible: button.hovered
    }
}
