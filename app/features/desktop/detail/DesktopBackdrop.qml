import QtQuick
import Oxlen

// The band behind the top of a detail page: the item's artwork, softened and at 55 %, faded
// into the page background downwards and to the right. Hidden from accessibility.
Item {
    id: root

    property string imageUrl
    property string title

    Accessible.ignored: true
    height: 440

    DesktopArt {
        anchors.fill: parent
        // Decoded small and drawn large: the picture is softened once, with no live blur.
        cacheWidth: 160
        imageUrl: root.imageUrl
        monogramSize: 160
        opacity: 0.55
        title: root.title
    }
    Rectangle {
        anchors.fill: parent

        gradient: Gradient {
            GradientStop {
                color: Qt.rgba(DesktopTokens.pageBackground.r, DesktopTokens.pageBackground.g, DesktopTokens.pageBackground.b, 0.2)
                position: 0
            }
            GradientStop {
                color: DesktopTokens.pageBackground
                position: 0.92
            }
        }
    }
    Rectangle {
        anchors.fill: parent

        gradient: Gradient {
            orientation: Gradient.Horizontal

            GradientStop {
                color: DesktopTokens.pageBackground
                position: 0.1
            }
            GradientStop {
                color: "transparent"
                position: 0.7
            }
        }
    }
}
