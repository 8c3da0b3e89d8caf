import QtQuick
import Oxlen

// The whole-page form of a catalog that could not be loaded: an error icon, the title, the error's
// sentence and "Try again" (with "Settings" when the page offers it). The texts can be selected.
Item {
    id: root

    property string message
    required property CatalogRetry retry
    // Shows "Settings", which emits openSettings.
    property bool settingsOffered: false
    required property AppTexts texts

    signal openSettings

    objectName: "desktop-catalog-error"

    Column {
        id: column

        anchors.centerIn: parent
        spacing: 0
        width: Math.min(380, root.width - 48)

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            border.color: Qt.alpha(DesktopTokens.error, 0.25)
            border.width: 1.5
            color: Qt.alpha(DesktopTokens.error, 0.08)
            height: 72
            radius: 22
            width: 72

            Icon {
                anchors.centerIn: parent
                color: DesktopTokens.error
                glyph: Icons.error
                size: 34
            }
        }
        Item {
            height: 18
            width: 1
        }
        TextEdit {
            color: DesktopTokens.text
            font.pixelSize: 18
            font.weight: Font.Bold
            horizontalAlignment: Text.AlignHCenter
            objectName: "desktop-catalog-error-title"
            readOnly: true
            selectByMouse: true
            text: root.texts.catalogLoadFailed
            textFormat: TextEdit.PlainText
            width: parent.width
            wrapMode: TextEdit.Wrap
        }
        Item {
            height: 8
            width: 1
        }
        TextEdit {
            color: DesktopTokens.secondaryText
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            objectName: "desktop-catalog-error-message"
            readOnly: true
            selectByMouse: true
            text: root.message
            textFormat: TextEdit.PlainText
            width: parent.width
            wrapMode: TextEdit.Wrap
        }
        Item {
            height: 16
            width: 1
        }
        Flow {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            width: Math.min(parent.width, retryButton.implicitWidth + (settingsButton.visible ? settingsButton.implicitWidth + 10 : 0))

            DesktopSmallButton {
                id: retryButton

                action: root.retry && root.retry.canRetry ? function () {
                    root.retry.retry();
                } : null
                icon: Icons.refresh
                label: root.texts.actionTryAgain
                objectName: "desktop-catalog-error-retry"
                opacity: action ? 1 : 0.5
            }
            DesktopSmallButton {
                id: settingsButton

                action: function () {
                    root.openSettings();
                }
                label: root.texts.tabSettings
                objectName: "desktop-catalog-error-settings"
                visible: root.settingsOffered
            }
        }
    }
}
