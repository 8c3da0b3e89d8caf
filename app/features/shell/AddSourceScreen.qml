import QtQuick
import Oxlen

// The content of the root while no source exists: the welcome screen with its form closed, its
// header panel in the brand's colour.
Rectangle {
    id: screen

    required property AppRootView view
    readonly property appTokens tokens: AppTheme.current.tokens

    color: DesktopTokens.pageBackground
    objectName: "add-source-screen"

    Rectangle {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        color: screen.tokens.brand.backdrop
        height: Math.min(parent.height * 0.45, 360)
        objectName: "add-source-header"

        Column {
            anchors.centerIn: parent
            spacing: 12

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: DesktopTokens.text
                font.letterSpacing: 6
                font.pixelSize: 44
                font.weight: Font.Bold
                text: "OXLEN"
                textFormat: Text.PlainText
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                color: screen.tokens.brand.primary
                height: 3
                radius: 1.5
                width: 56
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: DesktopTokens.secondaryText
                font.pixelSize: 15
                text: screen.view.model.texts.welcomeTagline
                textFormat: Text.PlainText
            }
        }
    }
}
