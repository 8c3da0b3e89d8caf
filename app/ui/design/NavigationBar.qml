import QtQuick
import Oxlen

// The bottom navigation bar: one destination per entry of `destinations` ({ glyph, label }), the
// selected one in the brand colour over a stadium-shaped indicator.
Item {
    id: root

    property int currentIndex: 0
    property var destinations: []
    readonly property navigationBarStyle navStyle: root.theme.navigationBar
    property Theme theme: AppTheme.current

    signal activated(int index)

    implicitHeight: root.navStyle.height
    implicitWidth: 360

    Rectangle {
        anchors.fill: parent
        color: root.navStyle.background
    }
    Row {
        anchors.fill: parent

        Repeater {
            model: root.destinations

            // Qt 6.4's qmllint does not see a delegate's enclosing ids.
            // qmllint disable unqualified
            delegate: NavigationDestination {
                id: destination

                required property int index
                required property var modelData

                glyph: destination.modelData.glyph
                height: root.height
                navStyle: root.navStyle
                selected: destination.index === root.currentIndex
                text: destination.modelData.label
                width: root.width / Math.max(1, root.destinations.length)

                onClicked: {
                    root.currentIndex = destination.index;
                    root.activated(destination.index);
                }
            }
            // qmllint enable unqualified
        }
    }
}
