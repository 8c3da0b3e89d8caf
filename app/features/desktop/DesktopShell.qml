import QtQuick
import Oxlen

// The main screen once a source exists: the sidebar at the left; at the right the toolbar (while
// no page is stacked), the selected tab (each built on its first selection and kept) or the
// stacked pages over it (the top five kept, the top one shown), and the upgrade banner. Its own
// focus node holds the keyboard when nothing inside does, so its keys and the mouse back button
// always work.
FocusScope {
    id: root

    // Something covers the shell (a route above it).
    property bool covered: false
    // Makes the models of a movie's or a series' page; none: the pages show the item's name.
    property AppRootView detailPageMaker: null
    property DesktopDialogs dialogs: null
    // The guide service the shell made for the views below it (null: a guide above serves them).
    property QtObject guide: null
    // The help page's body.
    property Component helpPage: null
    // Where the sidebar's recents play (the player's page over the window).
    property PlayerPages player: null
    required property DesktopShellState shell
    required property DesktopSidebarViewModel sidebar
    property SourceStatusViewModel sourceStatus: null
    // The tabs' views, a component by tab index (none: an empty state with the tab's title).
    property var tabViews: ({})
    required property AppTexts texts
    property SourceUpgradeBannerViewModel upgradeBanner: null

    function tabTitle(index: int): string {
        switch (index) {
        case 1:
            return root.texts.tabLiveTv;
        case 2:
            return root.texts.tabMovies;
        case 3:
            return root.texts.tabSeries;
        case 4:
            return root.texts.tabDownloads;
        case 5:
            return root.texts.tabSettings;
        case 6:
            return root.texts.tabMyList;
        }
        return root.texts.tabHome;
    }

    focus: true
    objectName: "desktop-shell"

    Component.onCompleted: keeper.focusShell()
    Keys.onPressed: event => {
        event.accepted = root.shell.handleKey(event.key, event.modifiers, keeper.focusInTextInput());
    }

    Binding {
        property: "routeCurrent"
        target: root.shell
        value: !root.covered && !(root.dialogs && root.dialogs.anyOpen)
    }
    Binding {
        property: "helpPage"
        target: root.shell
        value: root.helpPage
    }
    DesktopShellFocus {
        id: keeper

        node: shellNode
        root: root
        shell: root.shell
    }
    Connections {
        function onOpenRequested(item: var) {
            DesktopPages.openDesktopDetail(scope, item);
        }
        function onPlayRequested(item: var) {
            if (root.player)
                root.player.play(item, PlayerPages.Resume);
        }

        target: root.sidebar
    }
    // The shell's own node: it takes the focus; its keys reach the handler above.
    Item {
        id: shellNode

        objectName: "desktop-shell-node"
    }
    Rectangle {
        anchors.fill: parent
        color: DesktopTokens.pageBackground
    }
    TvGuideScope {
        anchors.fill: parent
        objectName: "desktop-guide-scope"
        service: root.guide

        DesktopDetailScope {
            id: scope

            anchors.fill: parent
            shell: root.shell

            DesktopSidebar {
                id: sidebarView

                height: parent.height
                model: root.sidebar
                selected: root.shell.sidebarSelection
                status: root.sourceStatus
                texts: root.texts
                width: 180

                onSelect: index => root.shell.select(index)
            }
            Item {
                id: contentColumn

                height: parent.height
                width: parent.width - sidebarView.width
                x: sidebarView.width

                DesktopToolbar {
                    id: toolbar

                    texts: root.texts
                    title: root.shell.location
                    visible: root.shell.stackEmpty
                    width: parent.width

                    onSearch: root.shell.openSearch()
                }
                Item {
                    id: contentArea

                    anchors.bottom: banner.top
                    anchors.top: toolbar.visible ? toolbar.bottom : parent.top
                    objectName: "desktop-content"
                    width: parent.width

                    // The tabs: hidden, out of the focus chain and disabled while pages are stacked.
                    Item {
                        id: tabs

                        anchors.fill: parent
                        enabled: root.shell.stackEmpty
                        objectName: "desktop-tabs"
                        visible: root.shell.stackEmpty

                        Repeater {
                            model: DesktopShellState.MyList + 1

                            // Qt 6.4's qmllint does not see a delegate's enclosing ids.
                            // qmllint disable unqualified
                            delegate: Loader {
                                id: tab

                                required property int index

                                active: root.shell.visitedTabs.indexOf(tab.index) >= 0
                                anchors.fill: parent
                                objectName: ["desktop-home", "desktop-live", "movie-catalog", "series-catalog", "downloads-screen", "settings-screen", "watchlist-screen"][tab.index]
                                sourceComponent: root.tabViews[tab.index] ? root.tabViews[tab.index] : placeholder
                                visible: root.shell.tab === tab.index

                                Component {
                                    id: placeholder

                                    EmptyState {
                                        glyph: [Icons.home, Icons.liveTv, Icons.movie, Icons.videoCollection, Icons.download, Icons.tune, Icons.bookmark][tab.index]
                                        title: root.tabTitle(tab.index)
                                    }
                                }
                            }
                            // qmllint enable unqualified
                        }
                    }
                    // The stacked pages, bottom to top; only the top five exist.
                    Repeater {
                        model: root.shell.pages

                        // qmllint disable unqualified
                        delegate: Item {
                            id: pageLayer

                            required property var body
                            required property bool detail
                            required property var item
                            required property string itemName
                            required property bool mounted
                            required property int serial
                            required property bool series
                            required property string title
                            required property bool onTop

                            anchors.fill: parent
                            enabled: pageLayer.onTop
                            objectName: "desktop-stack-" + pageLayer.serial
                            visible: pageLayer.onTop

                            Loader {
                                active: pageLayer.mounted
                                anchors.fill: parent
                                sourceComponent: pageLayer.detail ? detailHost : subPageHost
                            }
                            Component {
                                id: subPageHost

                                DesktopSubPageHost {
                                    body: pageLayer.body as Component
                                    texts: root.texts
                                    title: pageLayer.title

                                    onBack: root.shell.closeDetail()
                                    onSearch: root.shell.openSearch()
                                }
                            }
                            Component {
                                id: detailHost

                                DesktopDetailHost {
                                    item: pageLayer.item
                                    itemName: pageLayer.itemName
                                    maker: root.detailPageMaker
                                    series: pageLayer.series
                                    texts: root.texts

                                    onBack: root.shell.closeDetail()
                                    onSearch: root.shell.openSearch()
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
                Loader {
                    id: banner

                    active: root.upgradeBanner !== null
                    anchors.bottom: parent.bottom
                    height: banner.item ? (banner.item as Item).implicitHeight : 0
                    width: parent.width

                    // qmllint disable unqualified
                    sourceComponent: SourceUpgradeBanner {
                        model: root.upgradeBanner
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
    // The mouse back button anywhere over the shell.
    MouseArea {
        acceptedButtons: Qt.BackButton
        anchors.fill: parent

        onPressed: root.shell.back()
    }
}
