import QtQuick
import Oxlen

// A movie or series of the My list page: the 20:27 artwork with a border while hovered and the
// remove badge at its top-right corner, the title and the meta under it. A click opens the item;
// the secondary click opens its menu (Play, the list entry, Details).
Item {
    id: poster

    property DesktopItemMenuActions actions: null
    required property string imageUrl
    required property var item
    required property string itemId
    required property string label
    required property string meta
    // Shows the badge and the menu's list entry live.
    property bool removable: true
    // The menu's list entry.
    property string removeLabel
    // The badge's tooltip.
    property string badgeLabel
    required property string title

    signal opened
    signal removeRequested

    implicitHeight: tile.implicitHeight
    implicitWidth: 160

    DesktopItemMenu {
        id: menu

        actions: poster.actions
        anchors.fill: parent
        detailsAction: () => poster.opened()
        item: poster.item
        listAction: () => {
            if (poster.removable)
                poster.removeRequested();
        }
        listLabel: poster.removeLabel
    }
    DesktopPressable {
        id: tile

        anchors.fill: parent
        implicitHeight: art.height + 7 + texts.implicitHeight
        label: poster.label
        objectName: "desktop-watchlist-item-" + poster.itemId

        onRightClicked: position => menu.openAt(position.x, position.y)
        onTapped: poster.opened()

        Item {
            id: art

            height: width * 27 / 20
            width: tile.width

            DesktopArt {
                anchors.fill: parent
                cacheWidth: 400
                imageUrl: poster.imageUrl
                monogramSize: 40
                radius: 6
                title: poster.title
            }
            Rectangle {
                anchors.fill: parent
                border.color: DesktopTokens.accent
                border.width: 2
                color: "transparent"
                radius: 6
                visible: tile.hovered
            }
        }
        Column {
            id: texts

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: art.bottom
            anchors.topMargin: 7
            spacing: 2

            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                text: poster.title
                textStyle: DesktopTokens.style({
                        "size": 11
                    })
                width: parent.width
            }
            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                text: poster.meta
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.hintText,
                        "size": 11
                    })
                visible: poster.meta.length > 0
                width: parent.width
            }
        }
    }
    RemoveBadge {
        active: poster.removable
        anchors.right: parent.right
        anchors.rightMargin: 7
        anchors.top: parent.top
        anchors.topMargin: 7
        label: poster.badgeLabel
        objectName: "desktop-watchlist-remove-" + poster.itemId
        size: 22

        onActivated: poster.removeRequested()
    }
}
