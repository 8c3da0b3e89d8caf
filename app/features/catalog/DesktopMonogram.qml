import QtQuick
import Oxlen

// The fallback of an artwork: a gradient in the title's two tones with its letter, and, with a
// caption, the cleaned caption over a veil (small at the bottom left with `bottomTitle`).
Item {
    id: root

    property bool bottomTitle: false
    property string caption
    property real monogramSize: 40
    property string title
    property string titleKey

    clip: true

    Rectangle {
        anchors.centerIn: parent
        // The diagonal gradient: a vertical one turned by 45 degrees over the box's diagonal.
        height: Math.hypot(root.width, root.height)
        rotation: -45
        width: height

        gradient: Gradient {
            GradientStop {
                color: DesktopArtFormat.toneLight(root.title)
                position: 0
            }
            GradientStop {
                color: DesktopArtFormat.toneDark(root.title)
                position: 1
            }
        }
    }
    // The serif style in white, without a style object per letter: a grid shows dozens.
    Text {
        anchors.centerIn: parent
        color: "white"
        font: DesktopTokens.serif(root.monogramSize).font
        lineHeight: root.monogramSize * 1.1
        lineHeightMode: Text.FixedHeight
        objectName: "desktop-monogram"
        opacity: 0.55
        text: DesktopArtFormat.initial(root.title)
        textFormat: Text.PlainText
        visible: !(root.bottomTitle && root.caption.length > 0)
    }
    Loader {
        active: root.caption.length > 0
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.4)
            }
            StyledText {
                anchors.bottom: root.bottomTitle ? parent.bottom : undefined
                anchors.bottomMargin: 10
                anchors.left: parent.left
                anchors.leftMargin: root.bottomTitle ? 12 : 56
                anchors.right: parent.right
                anchors.rightMargin: root.bottomTitle ? 40 : 56
                anchors.verticalCenter: root.bottomTitle ? undefined : parent.verticalCenter
                elide: Text.ElideRight
                horizontalAlignment: root.bottomTitle ? Text.AlignLeft : Text.AlignHCenter
                maximumLineCount: 2
                objectName: root.titleKey
                text: DesktopArtFormat.cleanTitle(root.caption)
                textStyle: DesktopTokens.serif(root.bottomTitle ? 18 : 23, {
                        "color": "white"
                    })
                wrapMode: Text.Wrap
            }
        }
        // qmllint enable unqualified
    }
}
