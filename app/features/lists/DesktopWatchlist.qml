import QtQuick
import QtQuick.Templates as T
import Oxlen

// The My list tab: the row of list chips (My list, the saved lists, the saved list's menu, New
// list), the kind tabs with their counts and the sort button, then the channel cards and the
// posters of the shown list, or the text that it is empty. The page always scrolls.
Item {
    id: page

    property DesktopItemMenuActions itemMenu: null
    required property WatchlistPageModel model
    required property AppTexts texts

    // A poster: its detail page; a channel card: it plays.
    signal openItem(var item)
    signal playItem(var item)

    objectName: "desktop-watchlist-view"

    Flickable {
        id: flick

        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: Math.max(flick.height + 1, column.implicitHeight + 28)
        contentWidth: width
        objectName: "desktop-watchlist"

        // Qt 6.4's qmllint does not see the enclosing ids from inside a delegate or a popup.
        // qmllint disable
        Column {
            id: column

            readonly property var channelRow: page.model.channelRow(flick.width)
            readonly property real innerWidth: Math.max(0, flick.width - 56)
            readonly property var posterGrid: page.model.posterGrid(flick.width)

            width: column.innerWidth
            x: 28
            y: 20

            // The list chips.
            Flow {
                id: lists

                objectName: "desktop-watchlist-lists"
                spacing: 8
                visible: page.model.showListChips
                width: column.innerWidth

                Repeater {
                    model: page.model.listChips

                    delegate: DesktopChip {
                        id: listChip

                        required property var modelData

                        objectName: listChip.modelData.key
                        selected: listChip.modelData.selected
                        text: listChip.modelData.label
                        width: Math.min(listChip.implicitWidth, 240)

                        onTapped: page.model.selectList(listChip.modelData.listId)
                    }
                }
                DesktopToolButton {
                    id: listMenuButton

                    glyph: Icons.moreVert
                    objectName: "desktop-watchlist-list-menu"
                    tooltip: page.texts.listEdit
                    visible: page.model.savedListShown

                    onTapped: listMenu.open()

                    T.Popup {
                        id: listMenu

                        // Two entries of 40 and the padding.
                        height: 2 * 40 + 8
                        objectName: "desktop-watchlist-list-menu-popup"
                        padding: 4
                        width: 200
                        y: listMenuButton.height + 6

                        background: Rectangle {
                            border.color: DesktopTokens.cardBorder
                            border.width: 1
                            color: DesktopTokens.menuFill
                            radius: 8
                        }
                        contentItem: Column {
                            Repeater {
                                model: [
                                    {
                                        "value": "rename",
                                        "label": page.texts.listRename
                                    },
                                    {
                                        "value": "delete",
                                        "label": page.texts.listDelete
                                    }
                                ]

                                delegate: DesktopPressable {
                                    id: listEntry

                                    required property var modelData

                                    height: 40
                                    label: listEntry.modelData.label
                                    objectName: "desktop-watchlist-list-menu-" + listEntry.modelData.value
                                    width: 192

                                    onTapped: {
                                        listMenu.close();
                                        page.model.listMenu(listEntry.modelData.value);
                                    }

                                    Rectangle {
                                        anchors.fill: parent
                                        color: listEntry.hovered ? DesktopTokens.hoverFill : "transparent"
                                        radius: 6
                                    }
                                    StyledText {
                                        anchors.left: parent.left
                                        anchors.leftMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: listEntry.label
                                        textStyle: DesktopTokens.style({
                                                "size": 13
                                            })
                                    }
                                }
                            }
                        }
                    }
                }
                DesktopChip {
                    objectName: "desktop-watchlist-list-new"
                    text: page.model.newListLabel
                    visible: page.model.showNewList

                    onTapped: page.model.createList()
                }
            }
            Item {
                height: lists.visible ? 16 : 0
                width: 1
            }
            // The head: the kind tabs and the sort button.
            Item {
                height: 36
                width: column.innerWidth

                Row {
                    spacing: 8

                    Repeater {
                        model: page.model.tabs

                        delegate: DesktopPressable {
                            id: tabChip

                            required property var modelData

                            height: 34
                            label: tabChip.modelData.accessibleLabel
                            objectName: "desktop-watchlist-tab-" + tabChip.modelData.name
                            selected: tabChip.modelData.selected
                            width: tabRow.implicitWidth + 24

                            onTapped: page.model.selectTab(tabChip.modelData.value)

                            Rectangle {
                                anchors.fill: parent
                                border.color: tabChip.selected ? "transparent" : DesktopTokens.quietBorder
                                border.width: 1
                                color: tabChip.selected ? DesktopTokens.selectedChip : (tabChip.hovered ? DesktopTokens.hoverFill : "transparent")
                                radius: 6
                            }
                            Row {
                                id: tabRow

                                anchors.centerIn: parent
                                spacing: 6

                                StyledText {
                                    text: tabChip.modelData.label
                                    textStyle: DesktopTokens.style({
                                            "color": tabChip.selected ? DesktopTokens.accentText : DesktopTokens.secondaryText,
                                            "size": 12
                                        })
                                }
                                StyledText {
                                    objectName: "desktop-watchlist-count-" + tabChip.modelData.name
                                    text: String(tabChip.modelData.count)
                                    textStyle: DesktopTokens.style({
                                            "color": tabChip.selected ? DesktopTokens.accentText : DesktopTokens.hintText,
                                            "size": 11
                                        })
                                }
                            }
                        }
                    }
                }
                DesktopPressable {
                    id: sortButton

                    anchors.right: parent.right
                    height: 34
                    label: page.texts.sortAction
                    objectName: "desktop-watchlist-sort"
                    width: sortRow.implicitWidth + 20

                    onTapped: sortMenu.open()

                    Rectangle {
                        anchors.fill: parent
                        border.color: DesktopTokens.quietBorder
                        border.width: 1
                        color: sortButton.hovered ? DesktopTokens.hoverFill : DesktopTokens.fieldFill
                        radius: 6
                    }
                    Row {
                        id: sortRow

                        anchors.centerIn: parent
                        spacing: 6

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            color: DesktopTokens.secondaryText
                            glyph: Icons.sort
                            size: 15
                        }
                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            objectName: "desktop-watchlist-sort-label"
                            text: page.model.sortLabel
                            textStyle: DesktopTokens.style({
                                    "color": DesktopTokens.secondaryText,
                                    "size": 12
                                })
                        }
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            color: DesktopTokens.hintText
                            glyph: Icons.expandMore
                            size: 16
                        }
                    }
                    DesktopToolTip {
                        text: page.texts.sortAction
                        visible: sortButton.hovered
                    }
                    T.Popup {
                        id: sortMenu

                        height: 2 * 40 + 8
                        objectName: "desktop-watchlist-sort-menu"
                        padding: 4
                        width: 200
                        x: sortButton.width - width
                        y: sortButton.height + 6

                        background: Rectangle {
                            border.color: DesktopTokens.cardBorder
                            border.width: 1
                            color: DesktopTokens.menuFill
                            radius: 8
                        }
                        contentItem: Column {
                            Repeater {
                                model: page.model.sortOptions

                                delegate: DesktopPressable {
                                    id: sortEntry

                                    required property var modelData

                                    height: 40
                                    label: sortEntry.modelData.label
                                    objectName: sortEntry.modelData.key
                                    selected: sortEntry.modelData.current
                                    width: 192

                                    onTapped: {
                                        sortMenu.close();
                                        page.model.selectSort(sortEntry.modelData.value);
                                    }

                                    Rectangle {
                                        anchors.fill: parent
                                        color: sortEntry.hovered || sortEntry.selected ? DesktopTokens.hoverFill : "transparent"
                                        radius: 6
                                    }
                                    StyledText {
                                        anchors.left: parent.left
                                        anchors.leftMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: sortEntry.label
                                        textStyle: DesktopTokens.style({
                                                "color": sortEntry.selected ? DesktopTokens.accentText : DesktopTokens.text,
                                                "size": 13
                                            })
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Item {
                height: 20
                width: 1
            }
            // Nothing to show.
            Item {
                height: Math.max(120, flick.height - 130)
                visible: page.model.empty
                width: column.innerWidth

                StyledText {
                    anchors.centerIn: parent
                    objectName: "desktop-watchlist-empty"
                    text: page.model.emptyText
                    textStyle: DesktopTokens.style({
                            "color": DesktopTokens.secondaryText,
                            "size": 14
                        })
                }
            }
            // The channel cards.
            Column {
                visible: page.model.channels.count > 0
                width: column.innerWidth

                DesktopSectionHeading {
                    title: page.texts.channels
                    width: column.innerWidth
                }
                Grid {
                    columnSpacing: column.channelRow.gap
                    columns: column.channelRow.perRow
                    objectName: "desktop-watchlist-channels"
                    rowSpacing: column.channelRow.gap

                    Repeater {
                        model: page.model.channels

                        delegate: WatchlistChannelCard {
                            required property string cardLabel
                            required property var mediaItem
                            required imageUrl
                            required itemId
                            required line
                            required removable
                            required title

                            actions: page.itemMenu
                            badgeLabel: page.texts.myListRemove
                            item: mediaItem
                            label: cardLabel
                            language: page.texts.language
                            removeLabel: page.model.removeLabel
                            width: column.channelRow.cardWidth

                            onPlayRequested: page.playItem(mediaItem)
                            onRemoveRequested: page.model.remove(mediaItem)
                        }
                    }
                }
                Item {
                    height: 28
                    width: 1
                }
            }
            // The posters.
            Column {
                visible: page.model.posters.count > 0
                width: column.innerWidth

                DesktopSectionHeading {
                    title: page.texts.moviesAndSeries
                    width: column.innerWidth
                }
                Grid {
                    columnSpacing: column.posterGrid.gap
                    columns: column.posterGrid.columns
                    objectName: "desktop-watchlist-posters"
                    rowSpacing: column.posterGrid.rowGap

                    Repeater {
                        model: page.model.posters

                        delegate: WatchlistPoster {
                            required property string cardLabel
                            required imageUrl
                            required itemId
                            required property string line
                            required property var mediaItem
                            required removable
                            required title

                            actions: page.itemMenu
                            badgeLabel: page.texts.myListRemove
                            height: column.posterGrid.tileHeight
                            item: mediaItem
                            label: cardLabel
                            meta: line
                            removeLabel: page.model.removeLabel
                            width: column.posterGrid.tileWidth

                            onOpened: page.openItem(mediaItem)
                            onRemoveRequested: page.model.remove(mediaItem)
                        }
                    }
                }
            }
        }
        // qmllint enable
    }
}
