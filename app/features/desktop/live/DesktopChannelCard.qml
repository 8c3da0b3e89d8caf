import QtQuick
import Oxlen

// One channel of the live grid: logo tile, the My list star, name and info line.
DesktopPressable {
    id: card

    required property string channelId
    required property string info
    required property bool inMyList
    property string language: "en"
    required property string logoUrl
    required property string name

    implicitHeight: 104
    label: card.name + ", " + card.info
    objectName: "desktop-channel-" + card.channelId

    Rectangle {
        anchors.fill: parent
        border.color: card.selected ? Qt.rgba(DesktopTokens.accent.r, DesktopTokens.accent.g, DesktopTokens.accent.b, 0.55) : card.hovered ? Qt.lighter(DesktopTokens.cardBorder, 1.3) : DesktopTokens.cardBorder
        border.width: 1
        color: card.selected ? Qt.rgba(DesktopTokens.accent.r, DesktopTokens.accent.g, DesktopTokens.accent.b, 0.16) : card.hovered ? Qt.tint(DesktopTokens.groupFill, Qt.rgba(1, 1, 1, 0.05)) : DesktopTokens.groupFill
        radius: 10
    }
    TvChannelLogo {
        height: 32
        label: card.name
        language: card.language
        logoUrl: card.logoUrl
        width: 42
        x: 12
        y: 12
    }
    Icon {
        anchors.right: parent.right
        anchors.rightMargin: 12
        color: DesktopTokens.accent
        glyph: Icons.star
        objectName: "desktop-channel-fav"
        size: 14
        visible: card.inMyList
        y: 14
    }
    Column {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        spacing: 2
        y: 54

        StyledText {
            color: card.selected ? "white" : DesktopTokens.text
            elide: Text.ElideRight
            maximumLineCount: 1
            text: card.name
            textStyle: DesktopTokens.style({
                    "size": 12,
                    "weight": 500
                })
            width: parent.width
        }
        StyledText {
            color: DesktopTokens.secondaryText
            elide: Text.ElideRight
            maximumLineCount: 1
            text: card.info
            textStyle: DesktopTokens.style({
                    "size": 11
                })
            width: parent.width
        }
    }
}
