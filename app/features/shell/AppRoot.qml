import QtQuick
import Oxlen

// The root of the application's window: the dark frame, the theme and the orientation policy
// around the switcher of the boot screen and the content, the focus ring above it, the toasts, the
// window's one layer of desktop dialogs and the download question above everything.
// The layers over the content are made from their files once the content shows, and kept; their
// types load from the start on the engine's loader thread, so the boot screen's frame waits for
// none of them.
Rectangle {
    id: root

    // The layers' types, loading from the start.
    readonly property Component dialogsType: Qt.createComponent("DesktopDialogHost.qml", Component.Asynchronous)
    readonly property Component playerType: Qt.createComponent("PlayerLayer.qml", Component.Asynchronous)
    readonly property Component routesType: Qt.createComponent("CatalogRouteLayer.qml", Component.Asynchronous)
    readonly property bool contentShown: root.view !== null && root.view.model.contentKey !== "boot" && root.view.model.splashDrawn
    property bool layered: false
    required property AppRootView view

    // Not under the boot screen's first frame, which the splash covers (see BootScreen), also when
    // the content is due before that frame is drawn.
    color: root.view && !root.view.model.splashDrawn ? "transparent" : "#05070c"

    Component.onCompleted: {
        root.layered = root.contentShown;
        if (root.view === null)
            return;
        routes.setSource("CatalogRouteLayer.qml", {
                "openers": root.view.catalog,
                "texts": root.view.model.texts
            });
        player.setSource("PlayerLayer.qml", {
                "pages": root.view.player
            });
        dialogs.setSource("DesktopDialogHost.qml", {
                "dialogs": root.view.dialogs
            });
    }
    onContentShownChanged: {
        if (root.contentShown)
            root.layered = true;
    }

    Binding {
        property: "mode"
        target: AppTheme
        value: root.view ? root.view.model.themeMode : AppTheme.Dark
        when: root.view !== null
    }
    Binding {
        property: "windowSize"
        target: root.view ? root.view.orientation : null
        value: Qt.size(root.width, root.height)
        when: root.view !== null
    }
    // The next player's video, made ahead under everything.
    PlayerVideoStandby {
        pages: root.view ? root.view.player : null
    }
    Loader {
        active: root.view !== null
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: FocusRingLayer {
            RootSwitcher {
                anchors.fill: parent
                view: root.view
            }
        }
        // qmllint enable unqualified
    }
    // The compact detail screens over the shell, under the player.
    Loader {
        id: routes

        active: root.layered
        anchors.fill: parent
    }
    // The player's page over the shell.
    Loader {
        id: player

        active: root.layered
        anchors.fill: parent
    }
    ToastHost {
        anchors.fill: parent
    }
    Loader {
        id: dialogs

        active: root.layered
        anchors.fill: parent
    }
    // Made while a question is asked.
    Loader {
        active: root.view !== null && root.view.cancelDownload.open
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            CancelDownloadDialog {
                confirmation: root.view.cancelDownload
                texts: root.view.model.texts
            }
        }
        // qmllint enable unqualified
    }

    // F11 toggles full screen; while the desktop shell shows, its own key table has the key.
    Shortcut {
        context: Qt.WindowShortcut
        enabled: root.view !== null && root.view.model.page !== RootViewModel.Shell
        sequence: "F11"

        onActivated: root.view.toggleFullScreen()
    }
}
