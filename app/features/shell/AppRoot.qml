import QtQuick
import Oxlen

// The root of the application's window: the dark frame, the theme and the orientation policy
// around the switcher of the boot screen and the content, the focus ring above it, the toasts, the
// window's one layer of desktop dialogs and the download question above everything.
Rectangle {
    id: root

    required property AppRootView view

    // Not under the boot screen's first frame, which the splash covers (see BootScreen).
    color: root.view && root.view.model.contentKey === "boot" && !root.view.model.splashDrawn ? "transparent" : "#05070c"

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
    CatalogRouteLayer {
        anchors.fill: parent
        openers: root.view ? root.view.catalog : null
        texts: root.view ? root.view.model.texts : null
    }
    // The player's page over the shell.
    PlayerLayer {
        anchors.fill: parent
        pages: root.view ? root.view.player : null
    }
    ToastHost {
        anchors.fill: parent
    }
    Loader {
        active: root.view !== null
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: DesktopDialogHost {
            dialogs: root.view.dialogs
        }
        // qmllint enable unqualified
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
