import QtQuick
import Oxlen

// The placeholder of one channel row.
Item {
    id: root

    property Theme theme: AppTheme.current

    implicitHeight: 56 + 2 * 12
    implicitWidth: Window.width

    Row {
        spacing: 16
        x: 24
        y: 12

        SkeletonLoader {
            height: 56
            theme: root.theme
            width: 56
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            SkeletonLoader {
                height: 16
                theme: root.theme
                width: root.Window.width * 0.4
            }
            SkeletonLoader {
                height: 13
                theme: root.theme
                width: root.Window.width * 0.25
            }
        }
    }
}
