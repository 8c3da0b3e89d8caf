import QtQuick
import Oxlen

// The home's newest series: the heading with "All series →" and a row of equal, top-aligned slots
// whose first ones hold the series cards (wide artwork with a kicker and a play mark, the title
// and its meta line). Draws nothing without a series.
Item {
    id: shelf

    required property int columns
    // None: the cards have no context menu.
    property DesktopItemMenuActions itemMenu: null
    // The series (a HomeShelfModel of series cards).
    required property HomeShelfModel series
    required property AppTexts texts

    signal open(var item)
    signal seeAll

    component SeriesCard: DesktopPressable {
        id: card

        property string imageUrl
        property string itemId
        property string kicker
        property var mediaItem: null
        property var menuActions: null
        property string meta
        property string title

        activeFocusOnTab: false
        implicitHeight: art.height + 7 + lines.implicitHeight
        implicitWidth: 230

        onRightClicked: position => cardMenu.openAt(position.x, position.y)

        DesktopItemMenu {
            id: cardMenu

            actions: card.menuActions
            anchors.fill: parent
            detailsAction: () => card.tapped()
            item: card.mediaItem
        }
        Item {
            id: art

            height: width * 17 / 32
            width: card.width

            DesktopArt {
                anchors.fill: parent
                bottomTitle: true
                cacheWidth: 600
                imageUrl: card.imageUrl
                monogramSize: 40
                radius: 7
                showTitle: true
                title: card.title
                titleKey: "desktop-series-title-" + card.itemId
            }
            StyledText {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.rightMargin: 12
                elide: Text.ElideRight
                maximumLineCount: 1
                objectName: "home-series-kicker"
                text: card.kicker
                textFormat: Text.PlainText
                textStyle: DesktopTokens.style({
                        "color": "#e8c99a",
                        "letterSpacing": 1.5,
                        "size": 11
                    })
                visible: card.kicker.length > 0
                y: 10
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 8
                color: Qt.rgba(0, 0, 0, 0.6)
                height: 23
                radius: 11.5
                width: 23

                Icon {
                    anchors.centerIn: parent
                    color: "white"
                    glyph: Icons.play
                    size: 15
                }
            }
            Rectangle {
                anchors.fill: parent
                border.color: DesktopTokens.accent
                border.width: 2
                color: "transparent"
                radius: 7
                visible: card.hovered
            }
        }
        Column {
            id: lines

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: art.bottom
            anchors.topMargin: 7
            spacing: 2

            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                text: card.title
                textFormat: Text.PlainText
                textStyle: DesktopTokens.style({
                        "size": 11
                    })
                width: parent.width
            }
            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                objectName: "home-series-meta"
                text: card.meta
                textFormat: Text.PlainText
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.hintText,
                        "size": 11
                    })
                visible: card.meta.length > 0
                width: parent.width
            }
        }
    }

    implicitHeight: shelf.series.count > 0 ? column.implicitHeight : 0
    objectName: "desktop-series-shelf"
    visible: shelf.series.count > 0

    Column {
        id: column

        width: shelf.width

        DesktopSectionHeading {
            actionLabel: shelf.texts.homeAllSeries
            title: shelf.texts.homeBrowseSeries
            width: shelf.width

            onAction: shelf.seeAll()
        }
        Row {
            id: row

            readonly property real slot: Math.max(0, (shelf.width - (shelf.columns - 1) * 13) / shelf.columns)

            objectName: "desktop-home-series"
            spacing: 13

            Repeater {
                model: shelf.series

                // Qt 6.4's qmllint does not see a delegate's enclosing ids.
                // qmllint disable unqualified
                delegate: SeriesCard {
                    required property int index
                    required label

                    required imageUrl
                    required itemId
                    required kicker
                    required mediaItem
                    required meta
                    required title

                    menuActions: shelf.itemMenu
                    objectName: "desktop-series-" + itemId
                    visible: index < shelf.columns
                    width: row.slot

                    onTapped: shelf.open(mediaItem)
                }
                // qmllint enable unqualified
            }
        }
    }
}
