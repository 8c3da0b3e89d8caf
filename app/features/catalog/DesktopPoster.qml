import QtQuick
import Oxlen

// A movie or series tile: the 20:27 artwork with the in-list mark and a border while hovered,
// the title and the year and genre under it. Inert without an open action. A grid makes dozens
// at a time: the artwork is one item, the texts are set as constants and what shows rarely is
// made when it shows.
DesktopPressable {
    id: poster

    property string imageUrl
    property bool inList: false
    property string meta
    property bool openable: true
    property string title

    signal opened

    enabled: poster.openable
    implicitHeight: art.height + 7 + titleText.height + (metaText.visible ? 2 + metaText.height : 0)
    implicitWidth: 160

    onTapped: poster.opened()

    TileArtwork {
        id: art

        decodeWidth: 400
        height: width * 27 / 20
        imageUrl: poster.imageUrl
        monogramSize: 40
        radius: 6
        title: poster.title
        width: poster.width

        // Only for an answer slower than a frame.
        Loader {
            active: art.waiting
            anchors.fill: parent
            asynchronous: true

            sourceComponent: SkeletonLoader {
                cornerRadius: 0
            }
        }
        Loader {
            active: poster.inList
            anchors.right: parent.right
            anchors.rightMargin: 7
            anchors.top: parent.top
            anchors.topMargin: 7

            sourceComponent: Rectangle {
                color: DesktopTokens.accent
                height: 20
                objectName: "desktop-poster-in-list"
                radius: 10
                width: 20

                Icon {
                    anchors.centerIn: parent
                    color: "white"
                    glyph: Icons.check
                    size: 13
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            border.color: DesktopTokens.accent
            border.width: 2
            color: "transparent"
            radius: 6
            visible: poster.hovered
        }
    }
    // The desktop's 11 px style.
    Text {
        id: titleText

        color: DesktopTokens.text
        elide: Text.ElideRight
        font.pixelSize: 11
        lineHeight: 13.75
        lineHeightMode: Text.FixedHeight
        maximumLineCount: 1
        text: poster.title
        textFormat: Text.PlainText
        width: poster.width
        y: art.height + 7
    }
    Text {
        id: metaText

        color: DesktopTokens.hintText
        elide: Text.ElideRight
        font.pixelSize: 11
        lineHeight: 13.75
        lineHeightMode: Text.FixedHeight
        maximumLineCount: 1
        text: poster.meta
        textFormat: Text.PlainText
        visible: poster.meta.length > 0
        width: poster.width
        y: titleText.y + titleText.height + 2
    }
}
