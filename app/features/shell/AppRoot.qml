import QtQuick
import Oxlen

// The root of the application's window: the dark frame the screens fill.
Rectangle {
    id: root

    required property AppRootView view

    color: "#05070c"

    Text {
        anchors.centerIn: parent
        color: "#8a93a6"
        font.pixelSize: 32
        font.weight: Font.DemiBold
        text: "Oxlen"
        textFormat: Text.PlainText
    }

    // F11 toggles full screen, as the desktop shell's key will.
    Shortcut {
        context: Qt.WindowShortcut
        sequence: "F11"

        onActivated: root.view.toggleFullScreen()
    }
}
