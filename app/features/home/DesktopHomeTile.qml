import QtQuick
import Oxlen

// A landscape tile of the home's channel and series shelves: the artwork (the monogram without
// one), the name and an optional grey line under it.
DesktopPressable {
    id: tile

    property real aspect: 16 / 9
    property string imageUrl
    property string meta
    property string title

    implicitHeight: art.height + 7 + texts.implicitHeight
    implicitWidth: 220

    Item {
        id: art

        height: width / tile.aspect
        width: tile.width

        DesktopArt {
            anchors.fill: parent
            cacheWidth: 400
            imageUrl: tile.imageUrl
            monogramSize: 40
            radius: 8
            title: tile.title
        }
        Rectangle {
            anchors.fill: parent
            border.color: DesktopTokens.accent
            border.width: 2
            color: "transparent"
            radius: 8
            visible: tile.hovered
        }
    }
    Column {
        id: texts

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: art.bottom
        anchors.topMargin: 7
        spacing: 2

        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            text: tile.title
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "size": 12
                })
            width: parent.width
        }
        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            text: tile.meta
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.hintText,
                    "size": 11
                })
            visible: tile.meta.length > 0
            width: parent.width
        }
    }
}
