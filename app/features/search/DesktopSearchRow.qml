import QtQuick
import Oxlen

// A hit of the search palette: its artwork, the title with the matched letters marked, the meta
// line and the kind's badge; tinted while selected. Its texts take the desktop's styles as
// constants: a new query makes a screenful of rows at once.
DesktopPressable {
    id: row

    property string badge
    property string imageUrl
    property bool live: false
    property string meta
    // The title as styled text made only of escaped runs.
    property string richTitle
    property string title

    signal hovering

    height: 56
    label: row.meta.length > 0 ? row.title + ", " + row.meta : row.title

    onHover: hovering => {
        if (hovering)
            row.hovering();
    }

    Rectangle {
        anchors.fill: parent
        color: row.selected ? "#2B2029" : "transparent"
        radius: 8
    }
    TileArtwork {
        id: art

        decodeWidth: 90
        height: row.live ? 30 : 42
        imageUrl: row.imageUrl
        monogramSize: 16
        radius: 4
        title: row.title
        width: row.live ? 44 : 30
        x: 12 + (44 - width) / 2
        y: (row.height - height) / 2

        // Only for an answer slower than a frame.
        Loader {
            active: art.waiting
            anchors.fill: parent
            asynchronous: true

            sourceComponent: SkeletonLoader {
                cornerRadius: 0
            }
        }
    }
    Column {
        anchors.left: parent.left
        anchors.leftMargin: 12 + 44 + 12
        anchors.right: badgeBox.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Text {
            color: row.selected ? "white" : DesktopTokens.secondaryText
            elide: Text.ElideRight
            font.pixelSize: 13
            maximumLineCount: 1
            objectName: "desktop-search-title"
            text: row.richTitle
            textFormat: Text.StyledText
            width: parent.width
        }
        Text {
            color: DesktopTokens.hintText
            elide: Text.ElideRight
            font.pixelSize: 11
            lineHeight: 13.75
            lineHeightMode: Text.FixedHeight
            maximumLineCount: 1
            text: row.meta
            textFormat: Text.PlainText
            visible: row.meta.length > 0
            width: parent.width
        }
    }
    Rectangle {
        id: badgeBox

        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        border.color: row.live ? "transparent" : DesktopTokens.outlinedBorder
        border.width: 1
        color: row.live ? "#DF1C69" : "transparent"
        height: 20
        radius: 4
        width: badgeText.implicitWidth + 14

        Text {
            id: badgeText

            anchors.centerIn: parent
            color: row.live ? "white" : DesktopTokens.hintText
            font.pixelSize: 10
            font.weight: 600
            lineHeight: 12.5
            lineHeightMode: Text.FixedHeight
            text: row.badge
            textFormat: Text.PlainText
        }
    }
}
