import QtQuick
import Oxlen

// A recently opened movie or series in the sidebar: a poster-shaped thumbnail, the name over the
// resume time or "Details", and a small play mark when a click resumes it. A secondary click on a
// row that resumes offers the removal from Continue Watching; it runs in `feedback` (the
// sidebar's), which outlives the row.
DesktopPressable {
    id: row

    property string detailText
    property ContinueRemoval feedback: null
    property string imageUrl
    property string nameText
    // What a click resumes (a MediaItemPtr), or null.
    property var resumeItem: null
    property bool resumes: false
    required property AppTexts texts

    implicitHeight: 54
    implicitWidth: 180

    onRightClicked: position => {
        if (row.resumeItem)
            menu.showAt(row, position.x, position.y);
    }

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        color: row.hovered ? DesktopTokens.hoverFill : "transparent"
        radius: 8
    }
    AsyncImage {
        id: thumb

        anchors.verticalCenter: parent.verticalCenter
        decodeWidth: 96
        fallbackGlyph: Icons.movie
        height: 42
        radius: 4
        url: row.imageUrl
        width: 32
        x: 18
    }
    Column {
        anchors.left: thumb.right
        anchors.leftMargin: 10
        anchors.right: play.visible ? play.left : parent.right
        anchors.rightMargin: play.visible ? 6 : 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            text: row.nameText
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "size": 12
                })
            width: parent.width
        }
        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-recent-detail"
            text: row.detailText
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.hintText,
                    "size": 10.5
                })
            width: parent.width
        }
    }
    Icon {
        id: play

        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.accentText
        glyph: Icons.play
        size: 16
        visible: row.resumes
    }
    DesktopContinueMenu {
        id: menu

        feedback: row.feedback
        item: row.resumeItem
        texts: row.texts
    }
}
