import QtQuick
import QtQuick.Templates as T
import Oxlen

// A round button of the player's overlays: one glyph on a dark disc, its text for assistive
// technology and as the tooltip's wording.
T.Button {
    id: button

    property string glyph
    property int size: 44

    focusPolicy: Qt.StrongFocus
    implicitHeight: button.size
    implicitWidth: button.size

    Accessible.name: button.text

    background: Rectangle {
        border.color: button.activeFocus ? "#ffffff" : "transparent"
        border.width: 2
        color: button.down ? "#66ffffff" : button.hovered ? "#4dffffff" : "#33ffffff"
        radius: width / 2
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            color: "#ffffff"
            glyph: button.glyph
            size: Math.round(button.size * 0.55)
        }
    }

    Keys.onEnterPressed: button.clicked()
    Keys.onReturnPressed: button.clicked()
}
