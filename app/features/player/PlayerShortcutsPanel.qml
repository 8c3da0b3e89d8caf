import QtQuick
import Oxlen

// The keyboard shortcuts, at the top right of the player; it takes no pointer events.
Rectangle {
    id: panel

    required property PlayerInput input

    anchors.right: parent.right
    anchors.rightMargin: 24
    anchors.top: parent.top
    anchors.topMargin: 84
    color: "#e0101820"
    height: content.implicitHeight + 32
    objectName: "desktop-shortcuts-panel"
    radius: 12
    visible: panel.input.desktop.shortcutsVisible
    width: 260

    PlayerShownContent {
        id: content

        anchors.left: parent.left
        anchors.margins: 16
        anchors.right: parent.right
        anchors.top: parent.top

        // qmllint disable unqualified
        sourceComponent: Column {
            spacing: 10

            Text {
                color: "#b3ffffff"
                font.letterSpacing: 0.6
                font.pixelSize: 11
                font.weight: Font.DemiBold
                text: panel.input.shortcutsTitle
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.Wrap
            }
            Repeater {
                model: panel.input.shortcutRows

                delegate: Row {
                    id: shortcut

                    required property var modelData

                    spacing: 12

                    Rectangle {
                        border.color: "#4dffffff"
                        color: "#1affffff"
                        height: 26
                        radius: 6
                        width: Math.max(52, chip.implicitWidth + 16)

                        Text {
                            id: chip

                            anchors.centerIn: parent
                            color: "#ffffff"
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            text: shortcut.modelData.key
                            textFormat: Text.PlainText
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        color: "#ffffff"
                        font.pixelSize: 13
                        text: shortcut.modelData.description
                        textFormat: Text.PlainText
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
