import QtQuick
import Oxlen

// Below the preview: logo, name and info line of the selected channel, the My list button and
// "Full screen".
Item {
    id: bar

    required property var channel
    property bool inMyList: false
    property string info
    property string language: "en"
    required property AppTexts texts

    signal fullScreen
    signal toggleMyList

    implicitHeight: 48

    TvChannelLogo {
        id: logo

        anchors.verticalCenter: parent.verticalCenter
        height: 32
        label: bar.channel.name || ""
        language: bar.language
        logoUrl: bar.channel.logoUrl || ""
        width: 36
    }
    Column {
        anchors.left: logo.right
        anchors.leftMargin: 12
        anchors.right: favorite.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        StyledText {
            color: DesktopTokens.text
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-live-name"
            text: bar.channel.name || ""
            textStyle: DesktopTokens.style({
                    "size": 14,
                    "weight": 600
                })
            width: parent.width
        }
        StyledText {
            color: DesktopTokens.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            text: bar.info
            textStyle: DesktopTokens.style({
                    "size": 11
                })
            width: parent.width
        }
    }
    DesktopPressable {
        id: favorite

        anchors.right: open.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 40
        label: bar.inMyList ? bar.texts.myListIn : bar.texts.myListAdd
        objectName: "desktop-live-favorite"
        width: Math.max(48, favoriteRow.implicitWidth + 28)

        onTapped: bar.toggleMyList()

        Rectangle {
            anchors.fill: parent
            border.color: DesktopTokens.outlinedBorder
            border.width: 1
            color: favorite.hovered ? DesktopTokens.hoverFill : "transparent"
            radius: 8
        }
        Row {
            id: favoriteRow

            anchors.centerIn: parent
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: bar.inMyList ? DesktopTokens.accent : DesktopTokens.text
                glyph: Icons.star
                opacity: bar.inMyList ? 1 : 0.7
                size: 16
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.text
                text: favorite.label
                textStyle: DesktopTokens.style({
                        "size": 12,
                        "weight": 500
                    })
            }
        }
    }
    DesktopPressable {
        id: open

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 40
        label: bar.texts.actionFullScreen
        objectName: "desktop-live-open"
        width: Math.max(48, openRow.implicitWidth + 28)

        onTapped: bar.fullScreen()

        Rectangle {
            anchors.fill: parent
            color: DesktopTokens.filledButton
            opacity: open.hovered ? 0.9 : 1
            radius: 8
        }
        Row {
            id: openRow

            anchors.centerIn: parent
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                glyph: Icons.openInFull
                size: 16
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                text: open.label
                textStyle: DesktopTokens.style({
                        "size": 12,
                        "weight": 600
                    })
            }
        }
    }
}
