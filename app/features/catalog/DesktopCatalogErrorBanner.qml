import QtQuick
import Oxlen

// One line over content still shown from the cache: the catalog's error sentence (selectable,
// cut with an ellipsis) and "Try again".
Rectangle {
    id: root

    property string message
    required property CatalogRetry retry
    required property AppTexts texts

    border.color: Qt.alpha(DesktopTokens.error, 0.35)
    border.width: 1
    color: Qt.alpha(DesktopTokens.error, 0.10)
    height: 40
    objectName: "desktop-catalog-error-banner"
    radius: 8

    Icon {
        id: glyph

        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.accent
        glyph: Icons.error
        size: 16
    }
    DesktopBannerLine {
        anchors.left: glyph.right
        anchors.leftMargin: 8
        anchors.right: retryButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        objectName: "desktop-catalog-error-banner-text"
        sentence: root.message
    }
    DesktopSmallButton {
        id: retryButton

        action: root.retry && root.retry.canRetry ? function () {
            root.retry.retry();
        } : null
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        icon: Icons.refresh
        label: root.texts.actionTryAgain
        objectName: "desktop-catalog-error-banner-retry"
        opacity: action ? 1 : 0.5
    }
}
