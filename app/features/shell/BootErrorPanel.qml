import QtQuick
import Oxlen

// The start-up's failure over the splash: a translucent card at the bottom centre with the error,
// what to do, and "Try again". Scrolls when the window is too low for it.
Flickable {
    id: panel

    required property RootViewModel model
    property Theme theme: AppTheme.current

    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    anchors.horizontalCenter: parent.horizontalCenter
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    contentHeight: card.height
    contentWidth: width
    contentY: Math.max(0, card.height - height)
    height: Math.min(card.height, parent.height - 48)
    objectName: "boot-error-panel"
    width: Math.min(480, parent.width - 48)

    Rectangle {
        id: card

        Accessible.name: panel.model.texts.bootErrorTitle
        Accessible.role: Accessible.AlertMessage
        color: "#e6141922"
        height: column.implicitHeight + 48
        radius: 20
        width: panel.width

        Column {
            id: column

            anchors.left: parent.left
            anchors.margins: 24
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 12

            Icon {
                color: panel.theme.colors.error
                glyph: Icons.error
                size: 32
            }
            StyledText {
                text: panel.model.texts.bootErrorTitle
                textStyle: panel.theme.text.titleLarge
                width: parent.width
                wrapMode: Text.Wrap
            }
            StyledText {
                text: panel.model.texts.bootErrorMessage
                textStyle: panel.theme.text.bodyMedium
                width: parent.width
                wrapMode: Text.Wrap
            }
            FilledButton {
                glyph: Icons.refresh
                objectName: "boot-retry"
                text: panel.model.texts.actionTryAgain
                theme: panel.theme

                onClicked: panel.model.retry()
            }
        }
    }
}
