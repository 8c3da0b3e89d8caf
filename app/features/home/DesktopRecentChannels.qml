import QtQuick
import Oxlen

// The home's recently watched channels: a rule on top when something stands above it, the heading
// with "Go to Live TV →", and a row of equal slots whose first ones hold the channel cards (logo,
// name, group and quality). Draws nothing without a channel.
Item {
    id: shelf

    // The channels (a HomeShelfModel of channel cards).
    required property HomeShelfModel channels
    required property int columns
    // None: the cards have no context menu.
    property DesktopItemMenuActions itemMenu: null
    property bool showDivider: false
    required property AppTexts texts

    signal goToLive
    signal play(var item)

    component RecentChannelCard: DesktopPressable {
        id: card

        property string logoUrl
        property var menuActions: null
        property var mediaItem: null
        property string name
        property string secondLine
        property string language: "en"

        activeFocusOnTab: false
        implicitHeight: 62
        implicitWidth: 220

        onRightClicked: position => cardMenu.openAt(position.x, position.y)

        DesktopItemMenu {
            id: cardMenu

            actions: card.menuActions
            anchors.fill: parent
            item: card.mediaItem
            playAction: () => card.tapped()
        }
        Rectangle {
            anchors.fill: parent
            border.color: card.hovered ? DesktopTokens.outlinedBorder : DesktopTokens.cardBorder
            border.width: 1
            color: card.hovered ? Qt.tint(DesktopTokens.groupFill, Qt.rgba(1, 1, 1, 0.05)) : DesktopTokens.groupFill
            radius: 7
        }
        TvChannelLogo {
            id: logo

            anchors.verticalCenter: parent.verticalCenter
            height: 22
            label: card.name
            language: card.language
            logoUrl: card.logoUrl
            width: 36
            x: 11
        }
        Column {
            anchors.left: logo.right
            anchors.leftMargin: 9
            anchors.right: playIcon.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                objectName: "home-channel-name"
                text: card.name
                textFormat: Text.PlainText
                textStyle: DesktopTokens.style({
                        "size": 11,
                        "weight": 500
                    })
                width: parent.width
            }
            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                objectName: "home-channel-line"
                text: card.secondLine
                textFormat: Text.PlainText
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.hintText,
                        "size": 11
                    })
                visible: card.secondLine.length > 0
                width: parent.width
            }
        }
        Icon {
            id: playIcon

            anchors.right: parent.right
            anchors.rightMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.hintText
            glyph: Icons.play
            size: 14
        }
    }

    implicitHeight: shelf.channels.count > 0 ? column.implicitHeight : 0
    objectName: "desktop-recent-channels"
    visible: shelf.channels.count > 0

    Column {
        id: column

        width: shelf.width

        Rectangle {
            color: DesktopTokens.quietBorder
            height: 1
            objectName: "desktop-recent-channels-rule"
            visible: shelf.showDivider
            width: shelf.width
        }
        Item {
            height: shelf.showDivider ? 22 : 0
            width: 1
        }
        DesktopSectionHeading {
            actionLabel: shelf.texts.homeGoToLive
            title: shelf.texts.homeRecentChannels
            width: shelf.width

            onAction: shelf.goToLive()
        }
        Row {
            id: row

            readonly property real slot: Math.max(0, (shelf.width - (shelf.columns - 1) * 10) / shelf.columns)

            objectName: "desktop-home-channels"
            spacing: 10

            Repeater {
                model: shelf.channels

                // Qt 6.4's qmllint does not see a delegate's enclosing ids.
                // qmllint disable unqualified
                delegate: RecentChannelCard {
                    required property int index
                    required property string itemId
                    required property string imageUrl
                    required label
                    required mediaItem
                    required secondLine
                    required property string title

                    language: shelf.texts.language
                    logoUrl: imageUrl
                    menuActions: shelf.itemMenu
                    name: title
                    objectName: "desktop-recent-channel-" + itemId
                    visible: index < shelf.columns
                    width: row.slot

                    onTapped: shelf.play(mediaItem)
                }
                // qmllint enable unqualified
            }
        }
    }
}
