import QtQuick
import Oxlen

// A channel of the My list page: a 62 px card with the logo, the name and the second line, a
// play mark, and the remove badge at its right end. A click on the card plays the channel; the
// secondary click opens its menu (Play and the list entry).
Item {
    id: card

    property DesktopItemMenuActions actions: null
    // The badge's tooltip.
    property string badgeLabel
    required property string imageUrl
    required property var item
    required property string itemId
    required property string label
    property string language: "en"
    required property string line
    property bool removable: true
    // The menu's list entry.
    property string removeLabel
    required property string title

    signal playRequested
    signal removeRequested

    implicitHeight: 62
    implicitWidth: 260

    DesktopItemMenu {
        id: menu

        actions: card.actions
        anchors.fill: parent
        item: card.item
        listAction: () => {
            if (card.removable)
                card.removeRequested();
        }
        listLabel: card.removeLabel
        playAction: () => card.playRequested()
    }
    Rectangle {
        anchors.fill: parent
        border.color: play.hovered ? DesktopTokens.cardBorder : DesktopTokens.quietBorder
        border.width: 1
        color: play.hovered ? Qt.tint(DesktopTokens.groupFill, Qt.rgba(1, 1, 1, 0.05)) : DesktopTokens.groupFill
        radius: 7
    }
    DesktopPressable {
        id: play

        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: badge.left
        anchors.rightMargin: 8
        anchors.top: parent.top
        label: card.label
        objectName: "desktop-watchlist-item-" + card.itemId

        onRightClicked: position => menu.openAt(position.x, position.y)
        onTapped: card.playRequested()

        TvChannelLogo {
            id: logo

            anchors.left: parent.left
            anchors.leftMargin: 11
            anchors.verticalCenter: parent.verticalCenter
            height: 24
            label: card.title
            language: card.language
            logoUrl: card.imageUrl
            width: 36
        }
        Column {
            anchors.left: logo.right
            anchors.leftMargin: 10
            anchors.right: playMark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                text: card.title
                textStyle: DesktopTokens.style({
                        "size": 12
                    })
                width: parent.width
            }
            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                text: card.line
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.hintText,
                        "size": 11
                    })
                visible: card.line.length > 0
                width: parent.width
            }
        }
        Icon {
            id: playMark

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.hintText
            glyph: Icons.play
            size: 14
        }
    }
    RemoveBadge {
        id: badge

        active: card.removable
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        label: card.badgeLabel
        objectName: "desktop-watchlist-remove-" + card.itemId
        size: 24

        onActivated: card.removeRequested()
    }
}
