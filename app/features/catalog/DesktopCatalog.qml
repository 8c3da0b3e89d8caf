import QtQuick
import Oxlen
import QtQuick.Templates as T

// The movies or the series tab: the meta line, the search field and the category chips that fit,
// the refreshing and error banners, and the body the model chooses (the poster grid, a loading,
// empty or error state). A tile's open goes to `openItem`; its right click opens the item menu
// (Play, My list, Details) when there are menu actions. What is not on screen (menus, banners,
// the footer's states) is made when it shows, and the tiles share one item menu: a first visit
// makes little more than the tiles in view.
Item {
    id: root

    property DesktopItemMenuActions itemMenu: null
    required property CatalogScreenModel model
    required property AppTexts texts

    signal openItem(var item)

    // The item menu of a tile, at a point of the tile.
    function openMenu(tile: Item, item: var, x: real, y: real) {
        if (root.itemMenu === null)
            return;
        sharedMenu.active = true;
        const at = tile.mapToItem(root, x, y);
        const menu = sharedMenu.item as DesktopItemMenu;
        menu.item = item;
        menu.x = at.x;
        menu.y = at.y;
        menu.openAt(0, 0);
    }

    objectName: "desktop-catalog-" + root.model.kind

    // The frame of a status banner.
    component Banner: Rectangle {
        property color tone: DesktopTokens.accent

        border.color: Qt.alpha(tone, 0.35)
        border.width: 1
        color: Qt.alpha(tone, 0.10)
        height: 40
        radius: 8
    }
    // Turning only while shown: a running loop keeps the window drawing frames.
    component Spinner: Icon {
        id: spinner

        color: DesktopTokens.accentText
        glyph: Icons.sync
        size: 28

        PacedLoop on rotation {
            duration: 1000
            from: 0
            running: spinner.visible
            to: 360
        }
    }

    Column {
        id: top

        anchors.left: parent.left
        anchors.leftMargin: 28
        anchors.right: parent.right
        anchors.rightMargin: 28
        spacing: 10
        y: 18

        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-catalog-meta"
            text: root.model.meta
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.hintText,
                    "size": 12
                })
            width: parent.width
        }
        // One row from 1000 px: search, chips, tools; narrower: search and tools, then the chips.
        Item {
            id: head

            readonly property bool wide: head.width >= 1000

            height: head.wide ? 34 : 34 + 10 + 34
            objectName: "desktop-catalog-head"
            width: parent.width

            Rectangle {
                id: searchBox

                border.color: search.activeFocus ? DesktopTokens.accent : DesktopTokens.fieldBorder
                border.width: 1
                color: DesktopTokens.fieldFill
                height: 34
                radius: 6
                width: 190

                Icon {
                    id: searchGlyph

                    anchors.left: parent.left
                    anchors.leftMargin: 9
                    anchors.verticalCenter: parent.verticalCenter
                    color: DesktopTokens.hintText
                    glyph: Icons.search
                    size: 15
                }
                TextInput {
                    id: search

                    anchors.left: searchGlyph.right
                    anchors.leftMargin: 7
                    anchors.right: clear.visible ? clear.left : parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    color: DesktopTokens.text
                    font.pixelSize: 12
                    objectName: "desktop-catalog-search"
                    selectByMouse: true
                    text: root.model.searchText

                    onTextEdited: root.model.searchChanged(search.text)

                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.texts.catalogSearchHint(root.model.kind === "movie" ? root.texts.tabMovies : root.texts.tabSeries)
                        textStyle: DesktopTokens.style({
                                "color": DesktopTokens.hintText,
                                "size": 12
                            })
                        visible: search.text.length === 0
                    }
                }
                DesktopPressable {
                    id: clear

                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    height: 22
                    label: root.texts.actionClear
                    objectName: "desktop-catalog-search-clear"
                    visible: root.model.hasQuery
                    width: 22

                    onTapped: root.model.clearSearch()

                    Icon {
                        anchors.centerIn: parent
                        color: DesktopTokens.hintText
                        glyph: Icons.close
                        size: 14
                    }
                }
            }
            Row {
                id: chips

                // Measured once the head has its width: the row is made once, not again for
                // each width the head passes through while it is laid out.
                readonly property var fitted: chips.width > 0 ? root.model.fitChips(chips.width, chipFont.font, root.model.groups, root.model.hasGroup, root.model.selectedGroup) : []

                spacing: 5
                // All the width the other controls leave.
                width: head.wide ? head.width - searchBox.width - 14 - 10 - (more.shown ? more.width + 8 : 0) - tools.width : head.width - (more.shown ? 10 + more.width : 0)
                x: head.wide ? searchBox.width + 14 : 0
                y: head.wide ? 0 : 44

                TextMetrics {
                    id: chipFont

                    font.pixelSize: 12
                }
                Repeater {
                    model: chips.fitted

                    delegate: DesktopChip {
                        id: chip

                        required property var modelData

                        objectName: "desktop-catalog-cat-" + (chip.modelData.all ? "*" : chip.modelData.group)
                        selected: chip.modelData.selected
                        text: chip.modelData.label

                        // qmllint disable unqualified
                        onTapped: root.model.selectGroup(chip.modelData.group, chip.modelData.all)
                        // qmllint enable unqualified
                    }
                }
            }
            // Every category, with its count where the whole list is held.
            DesktopMoreCategories {
                id: more

                // Its own visibility: `visible` also reads false while the tab is hidden, which
                // would measure the chips against a width they do not get.
                readonly property bool shown: root.model.groups.length > 0

                counts: root.model.hasCounts ? root.model.groupCounts : null
                groups: root.model.groups
                includeAll: true
                labels: root.model.groupLabels
                selectedGroup: root.model.hasGroup ? root.model.selectedGroup : null
                texts: root.texts
                totalCount: root.model.totalCount
                visible: more.shown
                width: implicitWidth
                x: chips.x + chips.width + 10
                y: chips.y

                onChosen: group => root.model.selectGroup(group === null ? "" : group, group === null)
            }
            Row {
                id: tools

                anchors.right: parent.right
                spacing: 8

                DesktopToolButton {
                    badge: root.model.filterCount > 0 ? String(root.model.filterCount) : ""
                    glyph: Icons.tune
                    objectName: "desktop-catalog-filter"
                    text: root.texts.catalogFilter
                    tooltip: root.model.filterCount > 0 ? root.texts.catalogFilterActive(String(root.model.filterCount)) : root.texts.catalogFilter

                    onTapped: root.model.openFilters()
                }
                DesktopToolButton {
                    id: sortTool

                    glyph: Icons.swapVert
                    objectName: "desktop-catalog-sort"
                    text: root.model.sortLabel(root.model.sort)
                    tooltip: root.texts.sortAction

                    onTapped: sortMenu.active = true

                    // qmllint disable
                    Loader {
                        id: sortMenu

                        active: false

                        sourceComponent: T.Popup {
                            id: sortPopup

                            // A template has no size of its own: the panel is drawn as large as
                            // its entries.
                            implicitHeight: sortPopup.implicitContentHeight + sortPopup.topPadding + sortPopup.bottomPadding
                            padding: 4
                            width: 180
                            x: sortTool.width - width
                            y: sortTool.height + 6

                            background: Rectangle {
                                border.color: DesktopTokens.cardBorder
                                border.width: 1
                                color: DesktopTokens.menuFill
                                radius: 8
                            }
                            contentItem: Column {
                                Repeater {
                                    model: ["defaultOrder", "alphabetic", "newest", "rating"]

                                    delegate: DesktopPressable {
                                        id: entry

                                        required property string modelData

                                        height: 48
                                        label: root.model.sortLabel(entry.modelData)
                                        objectName: "desktop-catalog-sort-" + entry.modelData
                                        selected: root.model.sort === entry.modelData
                                        width: 172

                                        onTapped: {
                                            root.model.setSort(entry.modelData);
                                            sortPopup.close();
                                        }

                                        Rectangle {
                                            anchors.fill: parent
                                            color: entry.hovered ? DesktopTokens.hoverFill : "transparent"
                                            radius: 6
                                        }
                                        StyledText {
                                            anchors.left: parent.left
                                            anchors.leftMargin: 12
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: entry.label
                                            textStyle: DesktopTokens.style({
                                                    "color": entry.selected ? DesktopTokens.accentText : DesktopTokens.text,
                                                    "size": 13
                                                })
                                        }
                                    }
                                }
                            }

                            Component.onCompleted: open()
                            onClosed: sortMenu.active = false
                        }
                    }
                    // qmllint enable
                }
                DesktopToolButton {
                    enabled: root.model.canRefresh
                    glyph: Icons.refresh
                    objectName: "desktop-catalog-refresh"
                    tooltip: root.texts.sourceRefresh

                    onTapped: root.model.refresh()
                }
            }
        }
        // qmllint disable unqualified
        Loader {
            active: root.model.refreshing
            visible: active
            width: parent.width

            sourceComponent: Banner {
                objectName: "desktop-catalog-refreshing"

                Spinner {
                    id: refreshSpinner

                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    size: 16
                }
                StyledText {
                    anchors.left: refreshSpinner.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "desktop-catalog-refreshing-text"
                    text: root.model.refreshingText
                    textStyle: DesktopTokens.style({
                            "size": 12
                        })
                }
            }
        }
        Loader {
            active: root.model.errorBanner
            visible: active
            width: parent.width

            sourceComponent: Banner {
                objectName: "desktop-catalog-error-banner"
                tone: DesktopTokens.error

                Icon {
                    id: bannerGlyph

                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    color: DesktopTokens.error
                    glyph: Icons.error
                    size: 16
                }
                DesktopBannerLine {
                    anchors.left: bannerGlyph.right
                    anchors.leftMargin: 8
                    anchors.right: bannerRetry.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "desktop-catalog-error-banner-text"
                    sentence: root.model.errorText
                }
                DesktopSmallButton {
                    id: bannerRetry

                    action: root.model.canRefresh ? function () {
                        root.model.refresh();
                    } : null
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    icon: Icons.refresh
                    label: root.texts.actionTryAgain
                }
            }
        }
        // qmllint enable unqualified
    }
    // qmllint disable unqualified
    Loader {
        active: root.model.filterSheet !== null

        sourceComponent: CatalogFilterDialog {
            sheet: root.model.filterSheet
            texts: root.texts

            Component.onCompleted: open()
            onClosed: root.model.closeFilters()
        }
    }
    Loader {
        id: body

        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: top.bottom
        anchors.topMargin: 10
        sourceComponent: root.model.body === CatalogScreenModel.Grid ? grid : root.model.body === CatalogScreenModel.Loading ? loading : root.model.body === CatalogScreenModel.CategoryLoading ? categoryLoading : empty
    }
    // The tiles' item menu, made at the first right click; a point of no size, put where the
    // click was.
    Loader {
        id: sharedMenu

        active: false
        height: 0
        width: 0

        sourceComponent: DesktopItemMenu {
            id: menu

            actions: root.itemMenu
            detailsAction: () => root.openItem(menu.item)
            height: 0
            item: null
            width: 0
        }
    }
    Component {
        id: loading

        Item {
            Spinner {
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: categoryLoading

        Item {
            Column {
                anchors.centerIn: parent
                spacing: 12

                Spinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                StyledText {
                    text: root.texts.stbCategoryLoading(root.model.groupLabel(root.model.selectedGroup))
                    textStyle: DesktopTokens.style({
                            "size": 16
                        })
                }
            }
        }
    }
    Component {
        id: empty

        EmptyState {
            readonly property int body: root.model.body

            glyph: [Icons.error, Icons.cloudOff, Icons.cloudOff, Icons.inbox, Icons.inbox, Icons.inbox, Icons.filterOff, Icons.inbox, Icons.searchOff, Icons.visibilityOff][body]
            message: [root.model.errorText, root.texts.stbListLoadFailedBody, root.texts.stbListLoadFailedBody, "", "", "", root.texts.catalogNoFilterMatchBody, root.texts.catalogEmptyBody, root.texts.searchNoResultBody, root.texts.categoryAllHiddenBody][body]
            objectName: "desktop-catalog-empty"
            title: [root.texts.catalogLoadFailed, root.model.kind === "movie" ? root.texts.stbMoviesLoadFailed : root.texts.stbSeriesLoadFailed, root.model.kind === "movie" ? root.texts.stbMoviesLoadFailed : root.texts.stbSeriesLoadFailed, "", "", "", root.texts.catalogNoFilterMatchTitle, root.texts.catalogEmptyTitle, root.texts.searchNoResultTitle, root.texts.categoryAllHiddenTitle][body]

            action: body === CatalogScreenModel.Error || body === CatalogScreenModel.SectionFailed || body === CatalogScreenModel.PageFailed || body === CatalogScreenModel.NoFilterMatch ? emptyAction : null
        }
    }
    Component {
        id: emptyAction

        OutlinedButton {
            readonly property int body: root.model.body

            enabled: body === CatalogScreenModel.NoFilterMatch || (body === CatalogScreenModel.Error && root.model.canRefresh) || (body === CatalogScreenModel.SectionFailed && root.model.sectionRetryEnabled) || body === CatalogScreenModel.PageFailed
            glyph: body === CatalogScreenModel.NoFilterMatch ? Icons.restart : Icons.refresh
            objectName: "desktop-catalog-empty-action"
            text: body === CatalogScreenModel.NoFilterMatch ? root.texts.filterReset : root.texts.actionTryAgain

            onClicked: {
                if (body === CatalogScreenModel.NoFilterMatch)
                    root.model.resetFilter();
                else if (body === CatalogScreenModel.Error)
                    root.model.refresh();
                else if (body === CatalogScreenModel.SectionFailed)
                    root.model.retrySection();
                else
                    root.model.retryPage();
            }
        }
    }
    Component {
        id: grid

        Item {
            readonly property var geometry: root.model.gridGeometry(width)

            GridView {
                id: view

                // A portal's list asks for its next page near the end, also when it is too short
                // to scroll.
                function checkMore() {
                    root.model.maybeLoad(Math.max(0, view.contentHeight - view.contentY - view.height), view.height);
                }

                anchors.bottom: footer.top
                anchors.left: parent.left
                anchors.leftMargin: 28 - 0
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 2
                bottomMargin: 28
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 0
                cellHeight: parent.geometry.cellHeight
                cellWidth: parent.geometry.cellWidth
                clip: true
                model: root.model.grid
                objectName: "desktop-catalog-grid"
                reuseItems: true

                // The tile itself, its properties set from the model's roles: no wrapper, no
                // bindings to forward them.
                delegate: DesktopPoster {
                    id: cell

                    required property string itemId
                    required property var mediaItem

                    required imageUrl
                    required inList
                    required label
                    required meta
                    required title

                    objectName: "desktop-catalog-item-" + cell.itemId
                    width: view.cellWidth - 13

                    onOpened: root.openItem(cell.mediaItem)
                    onRightClicked: position => root.openMenu(cell, cell.mediaItem, position.x, position.y)
                }

                Component.onCompleted: afterFrame.restart()
                onContentHeightChanged: afterFrame.restart()
                onContentYChanged: view.checkMore()

                Timer {
                    id: afterFrame

                    interval: 0

                    onTriggered: view.checkMore()
                }

                Connections {
                    function onScrollSerialChanged() {
                        view.positionViewAtBeginning();
                    }
                    // A new portal view may leave the list short of the viewport.
                    function onShownChanged() {
                        afterFrame.restart();
                    }

                    target: root.model
                }
            }
            Item {
                id: footer

                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: root.model.pageLoading || root.model.pageFailed ? 44 : 0

                Loader {
                    active: root.model.pageLoading
                    anchors.centerIn: parent

                    sourceComponent: Spinner {
                        size: 18
                    }
                }
                Loader {
                    active: root.model.pageFailed
                    anchors.centerIn: parent

                    sourceComponent: Row {
                        spacing: 10

                        StyledText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.texts.stbLoadMoreFailed
                            textStyle: DesktopTokens.style({
                                    "size": 12
                                })
                        }
                        DesktopSmallButton {
                            action: function () {
                                root.model.retryPage();
                            }
                            icon: Icons.refresh
                            label: root.texts.actionTryAgain
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
