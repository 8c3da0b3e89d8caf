import QtQuick
import Oxlen

// Shows the current toast at the top of the window. Placed once, above the application content.
Item {
    id: host

    property Theme theme: AppTheme.current
    property real topInset: 0

    Loader {
        id: current

        active: Toasts.current !== null
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: ToastView {
            theme: host.theme
            toast: Toasts.current
            topInset: host.topInset
        }
        // qmllint enable unqualified
    }
}
