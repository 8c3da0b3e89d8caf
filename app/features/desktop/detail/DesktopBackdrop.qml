import QtQuick
import Oxlen

// The band behind the top of a detail page: the item's artwork blurred once and drawn at 55 %
// (the title's monogram when it has none or it fails), faded into the page background downwards
// and to the right. Hidden from accessibility.
Item {
    id: root

    property string imageUrl
    property string title

    Accessible.ignored: true
    height: 440

    ArtworkLookup {
        id: lookup

        url: root.imageUrl
    }
    BlurredArtwork {
        id: picture

        anchors.fill: parent
        decodeWidth: 1200
        file: lookup.status === ArtworkLookup.Found ? lookup.file : ""
        objectName: "desktop-backdrop-picture"
        opacity: 0.55
        visible: picture.ready
    }
    DesktopMonogram {
        anchors.fill: parent
        monogramSize: 160
        opacity: 0.55
        title: root.title
        visible: lookup.status === ArtworkLookup.Missing || picture.failed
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
