import QtQuick

// The root of the application's window: the dark frame the screens fill.
Rectangle {
    id: root

    color: "#05070c"

    Text {
        anchors.centerIn: parent
        color: "#8a93a6"
        font.pixelSize: 32
        font.weight: Font.DemiBold
        text: "Oxlen"
        textFormat: Text.PlainText
    }
}
