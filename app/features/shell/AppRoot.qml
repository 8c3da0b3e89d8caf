import QtQuick
import Oxlen

// The root of the application's window: the dark frame, the theme and the orientation policy
// around the switcher of the boot screen and the content, the focus ring above it, the toasts and
// the download question above everything.
Rectangle {
    id: root

    required property AppRootView view

    color: "#05070c"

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
    // The player's page over the shell.
    PlayerLayer {
        anchors.fill: parent
        pages: root.view ? root.view.player : null
    }
    ToastHost {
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

    // F11 toggles full screen, as the desktop shell's key will.
    Shortcut {
        context: Qt.WindowShortcut
        sequence: "F11"

        onActivated: root.view.toggleFullScreen()
    }
}
