import QtQuick
import Oxlen

// The live TV tab: header with search, category bar, the preview row with the guide box, the
// info bar and the channel grid, all over LiveTvScreenModel.
FocusScope {
    id: screen

    readonly property string language: screen.texts.language
    required property LiveTvScreenModel model
    required property AppTexts texts
    // "Try again" of the catalog's error views; none: the buttons are off.
    property CatalogRetry catalogRetry: null

    function handleKey(event: KeyEvent, fromSearch: bool) {
        const card = grid.activeFocus;
        if (screen.model.onKey(event.key, true, event.isAutoRepeat, fromSearch && search.activeFocus, card))
            event.accepted = true;
    }

    objectName: "desktop-live-screen"

    Keys.onPressed: event => screen.handleKey(event, false)
    onHeightChanged: screen.model.setSize(screen.width, screen.height)
    onWidthChanged: screen.model.setSize(screen.width, screen.height)
    Component.onCompleted: screen.model.setSize(screen.width, screen.height)

    Connections {
        function onFocusScreenRequested() {
            if (!search.activeFocus)
                screen.forceActiveFocus();
        }
        function onFrameWanted() {
            if (screen.Window.window)
                screen.Window.window.update();
        }
        function onRevealRequested(index: int) {
            grid.contentY = screen.model.revealY(index, grid.contentY, grid.height);
        }
        function onScrollToTopRequested() {
            grid.contentY = 0;
        }

        target: screen.model
    }
    Connections {
        function onAfterAnimating() {
            screen.model.afterFrame();
        }
        function onVisibilityChanged() {
            screen.model.setWindowMinimized(screen.Window.window.visibility === Window.Minimized);
        }

        target: screen.Window.window
    }
    Column {
        id: column

        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.topMargin: 16
        spacing: 0

        Item {
            height: 42
            width: parent.width

            StyledText {
                anchors.left: parent.left
                anchors.right: search.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
                text: screen.model.headerText
                textStyle: DesktopTokens.style({
                        "size": 12
                    })
            }
            AppTextField {
                id: search

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 34
                leftPadding: 30
                objectName: "desktop-live-search"
                placeholderText: screen.texts.liveSearchHint
                width: 240

                Keys.onPressed: event => screen.handleKey(event, true)
                onTextChanged: screen.model.setQuery(search.text)

                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    color: DesktopTokens.hintText
                    glyph: Icons.search
                    size: 16
                }
            }
        }
        DesktopCatalogErrorBanner {
            message: screen.model.catalogError
            retry: screen.catalogRetry
            texts: screen.texts
            visible: screen.model.showBanner
            width: parent.width
        }
        Item {
            height: screen.model.showBanner ? 8 : 0
            width: 1
        }
        DesktopCategoryBar {
            fixedChips: screen.model.fixedChips
            fixedLabels: screen.model.fixedLabels
            groupLabels: screen.model.groupLabels
            groups: screen.model.groupChips
            selected: screen.model.selection === undefined ? null : screen.model.selection
            texts: screen.texts
            width: parent.width

            onChosen: key => screen.model.selectGroup(key)
            onMenuOpenChanged: open => screen.model.setMenuOpen(open)
        }
        Column {
            spacing: 0
            visible: screen.model.hasCurrent
            width: parent.width

            Item {
                height: 12
                width: 1
            }
            DesktopLivePreviewRow {
                guideBox: screen.model.showGuideBox ? guideComponent : null
                previewBox: previewComponent
                previewHeight: screen.model.previewHeight
                previewWidth: screen.model.previewWidth
                width: parent.width
            }
            Item {
                height: 10
                width: 1
            }
            DesktopLiveInfoBar {
                channel: screen.model.current
                inMyList: screen.model.currentInMyList
                info: screen.model.infoLine
                language: screen.language
                texts: screen.texts
                width: parent.width

                onFullScreen: screen.model.openCurrent(true)
                onToggleMyList: screen.model.toggleFavorite(-1)
            }
            DesktopLiveSectionHead {
                texts: screen.texts
                title: screen.texts.channels
                width: parent.width
            }
        }
    }
    Item {
        id: body

        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: column.y + column.implicitHeight + 6

        Text {
            anchors.centerIn: parent
            color: DesktopTokens.hintText
            text: "…"
            visible: screen.model.body === "loading"
        }
        DesktopCatalogErrorState {
            anchors.fill: parent
            message: screen.model.catalogError
            retry: screen.catalogRetry
            texts: screen.texts
            visible: screen.model.body === "error"
        }
        DesktopEmptyChannels {
            allHidden: screen.model.allHidden
            anchors.fill: parent
            myList: screen.model.emptyIsMyList
            texts: screen.texts
            visible: screen.model.body === "empty"
        }
        GridView {
            id: grid

            anchors.bottomMargin: 16
            anchors.fill: parent
            anchors.leftMargin: 28
            anchors.rightMargin: 28 - 9
            boundsBehavior: Flickable.StopAtBounds
            cellHeight: 104 + 9
            cellWidth: width / Math.max(1, screen.model.columns)
            clip: true
            keyNavigationEnabled: false
            model: screen.model.channels
            objectName: "desktop-live-list"
            visible: screen.model.body === "grid"

            // Qt 6.4's qmllint does not see a delegate's enclosing ids.
            // qmllint disable unqualified
            delegate: Item {
                id: cell

                required property string channelId
                required property int index
                required property string info
                required property bool inMyList
                required property var media
                required property string logoUrl
                required property string name
                required property bool selected

                height: 104
                width: grid.cellWidth

                DesktopItemMenu {
                    id: cellMenu

                    actions: screen.model.itemMenu
                    anchors.fill: parent
                    item: cell.media
                    playAction: () => screen.model.openRow(cell.index)

                    onMenuOpenChanged: open => screen.model.setMenuOpen(open)
                }
                DesktopChannelCard {
                    channelId: cell.channelId
                    focus: cell.selected
                    height: 104
                    info: cell.info
                    inMyList: cell.inMyList
                    language: screen.language
                    logoUrl: cell.logoUrl
                    name: cell.name
                    selected: cell.selected
                    width: grid.cellWidth - 9

                    onRightClicked: position => cellMenu.openAt(position.x, position.y)
                    onTapped: {
                        // The keys go to the grid after a click, as after an arrow.
                        grid.forceActiveFocus();
                        screen.model.tapChannel(cell.index, false);
                    }
                }
            }
        }
    }
    DesktopListPicker {
        flows: screen.model.lists
        x: (screen.width - width) / 2
        y: (screen.height - height) / 2
    }
    Component {
        id: previewComponent

        DesktopLivePreview {
            channel: screen.model.current
            language: screen.language
            muted: screen.model.muted
            paused: screen.model.paused
            preview: screen.model.preview
            texts: screen.texts

            onFullScreen: screen.model.openCurrent(true)
            onToggleMute: screen.model.toggleMute()
            onTogglePause: screen.model.togglePause()
        }
    }
    Component {
        id: guideComponent

        DesktopLiveGuideBox {
            current: screen.model.nowProgram
            next: screen.model.nextProgram
            offerFromStart: screen.model.fromStartOffered
            texts: screen.texts

            onWatchFromStart: screen.model.watchFromStart()
        }
    }
    // qmllint enable unqualified
}
