import QtQuick
import Oxlen

// The content of the root when a source exists: the desktop shell with its own models (made for
// this shell and gone with it), the upgrade banner at the foot of its content column and the
// active source's status on its sidebar card.
Item {
    id: appShell

    // A route above the shell (the player) or the download question covers it.
    property bool covered: false
    // Made once the shell is placed, so that a guide provided above it is seen.
    property DesktopShellModels models: null
    // The tabs' views by index (DesktopShellState.Tab); a tab without one shows an empty state with
    // its title. Each screen adds its entry here as it comes.
    property var tabViews: ({
            0: homeTab,
            1: liveTab,
            2: moviesTab,
            3: seriesTab,
            6: watchlistTab
        })
    required property AppRootView view

    objectName: "app-shell"

    Component.onCompleted: appShell.models = appShell.view.makeDesktopShell(appShell)

    Loader {
        active: appShell.models !== null
        anchors.fill: parent
        focus: true

        // qmllint disable unqualified
        sourceComponent: DesktopShell {
            covered: appShell.covered || appShell.view.cancelDownload.open || appShell.view.player.current !== null || appShell.view.catalog.routes.depth > 0
            detailPageMaker: appShell.view
            dialogs: appShell.view.dialogs
            guide: appShell.models.guide
            player: appShell.view.player
            shell: appShell.models.shell
            sidebar: appShell.models.sidebar
            sourceStatus: appShell.view.sourceStatus
            tabViews: appShell.tabViews
            texts: appShell.view.model.texts
            upgradeBanner: appShell.view.upgradeBanner
        }
        // qmllint enable unqualified
    }
    Connections {
        function onSearchRequested() {
            if (appShell.view.searchOpening.begin())
                searchPalette.active = true;
        }

        target: appShell.models ? appShell.models.shell : null
    }
    // The search palette over the shell, made for each opening over the catalog of that moment.
    Loader {
        id: searchPalette

        active: false
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            id: holder

            DesktopSearchPalette {
                id: palette

                model: appShell.view.makeSearchPalette(appShell.models, holder)
                texts: appShell.view.model.texts
            }
            Connections {
                function onClosed() {
                    searchPalette.active = false;
                }

                target: palette.model
            }
        }
        // qmllint enable unqualified
    }
    // qmllint disable unqualified
    Component {
        id: liveTab

        DesktopLiveScreen {
            id: live

            // A page, the player, a dialog or the download question over the tab.
            readonly property bool coveredNow: appShell.covered || appShell.view.cancelDownload.open || appShell.view.player.current !== null || appShell.view.dialogs.anyOpen || appShell.view.catalog.routes.depth > 0
            readonly property LiveTab tab: appShell.view.makeLiveTab(appShell.models, live)

            catalogRetry: live.tab.catalogRetry
            model: live.tab.screen
            texts: appShell.view.model.texts

            Component.onCompleted: live.model.setCovered(live.coveredNow)
            onCoveredNowChanged: live.model.setCovered(live.coveredNow)

            Binding {
                property: "active"
                target: live.model
                value: appShell.models.shell.tab === 1 && appShell.models.shell.stackEmpty
            }
        }
    }
    Component {
        id: homeTab

        DesktopHome {
            id: home

            itemMenu: appShell.view.itemMenu
            model: appShell.view.makeHome(home)
            texts: appShell.view.model.texts

            onGoToLive: appShell.models.shell.select(1)
            onOpenItem: item => DesktopPages.openDesktopDetail(home, item)
            onOpenSettings: appShell.models.shell.select(5)
            onSeeAllMovies: appShell.models.shell.select(2)
            onSeeAllSeries: appShell.models.shell.select(3)
        }
    }
    Component {
        id: moviesTab

        DesktopCatalog {
            id: movies

            itemMenu: appShell.view.itemMenu
            model: appShell.view.makeCatalogScreen(false, movies)
            texts: appShell.view.model.texts

            onOpenItem: item => appShell.view.catalog.open(item, appShell.models.shell)
        }
    }
    Component {
        id: seriesTab

        DesktopCatalog {
            id: series

            itemMenu: appShell.view.itemMenu
            model: appShell.view.makeCatalogScreen(true, series)
            texts: appShell.view.model.texts

            onOpenItem: item => appShell.view.catalog.open(item, appShell.models.shell)
        }
    }
    Component {
        id: watchlistTab

        DesktopWatchlist {
            id: watchlist

            itemMenu: appShell.view.itemMenu
            model: appShell.view.makeWatchlist(watchlist)
            texts: appShell.view.model.texts

            onOpenItem: item => appShell.view.catalog.open(item, appShell.models.shell)
            onPlayItem: item => appShell.view.catalog.open(item, appShell.models.shell)
        }
    }
    // qmllint enable unqualified
}
