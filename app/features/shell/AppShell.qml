import QtQuick
import Oxlen

// The content of the root when a source exists: the frame the desktop shell will fill, in the
// desktop palette, with the upgrade banner across its top and the active source's status.
Rectangle {
    id: shell

    required property AppRootView view

    color: DesktopTokens.pageBackground
    objectName: "app-shell"

    Column {
        anchors.fill: parent

        SourceUpgradeBanner {
            model: shell.view.upgradeBanner
            width: parent.width
        }
        Item {
            height: parent.height - y
            width: parent.width

            // The active source's health, where the sidebar's source card will show it.
            Row {
                anchors.left: parent.left
                anchors.margins: 24
                anchors.top: parent.top
                objectName: "source-status"
                spacing: 8

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    color: shell.view.sourceStatus.health === SourceStatusViewModel.Ok ? DesktopTokens.success : shell.view.sourceStatus.health === SourceStatusViewModel.Loading ? DesktopTokens.mutedText : DesktopTokens.error
                    height: 8
                    radius: 4
                    width: 8
                }
                Text {
                    color: DesktopTokens.secondaryText
                    font.pixelSize: 13
                    text: shell.view.sourceStatus.label
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
