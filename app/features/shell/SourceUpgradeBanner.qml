import QtQuick
import Oxlen

// The strip that reports the background upgrade of a playlist to its Xtream account: a spinner,
// a check mark or an information mark, the text, and a close button once the check has ended.
// Nothing (no height) while there is no status.
Rectangle {
    id: banner

    required property SourceUpgradeBannerViewModel model
    property Theme theme: AppTheme.current

    Accessible.name: banner.model.text
    Accessible.role: Accessible.AlertMessage
    color: banner.theme.colors.surfaceContainerHigh
    implicitHeight: banner.model.shown ? Math.max(52, message.implicitHeight + 24) : 0
    objectName: "source-upgrade-banner"
    visible: banner.model.shown

    Item {
        id: mark

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        height: 24
        width: 24

        // The spinner while the account is tried.
        Rectangle {
            anchors.centerIn: parent
            border.color: banner.theme.colors.primary
            border.width: 2.5
            color: "transparent"
            height: 18
            objectName: "source-upgrade-spinner"
            radius: 9
            visible: banner.model.status === SourceUpgradeBannerViewModel.Checking
            width: 18

            Rectangle {
                color: banner.theme.colors.surfaceContainerHigh
                height: 9
                width: 9
            }
            PacedLoop on rotation {
                duration: 900
                from: 0
                running: banner.visible && banner.model.status === SourceUpgradeBannerViewModel.Checking && !UiSettings.motionReduced
                to: 360
            }
        }
        Icon {
            anchors.centerIn: parent
            color: banner.theme.colors.primary
            glyph: banner.model.status === SourceUpgradeBannerViewModel.Upgraded ? Icons.checkCircle : Icons.info
            visible: banner.model.closable
        }
    }
    StyledText {
        id: message

        anchors.left: mark.right
        anchors.leftMargin: 12
        anchors.right: close.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: banner.model.text
        textStyle: banner.theme.text.bodyMedium
        wrapMode: Text.Wrap
    }
    // Space only while checking: the text keeps its place.
    Item {
        id: close

        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        height: 48
        width: 48

        IconButton {
            anchors.centerIn: parent
            glyph: Icons.close
            objectName: "source-upgrade-close"
            text: banner.model.closeLabel
            theme: banner.theme
            visible: banner.model.closable

            onClicked: banner.model.dismiss()
        }
    }
}
