import QtQuick
import Oxlen

// A continue-watching card: the 16:9 artwork (the whole picture over a dimmed enlargement of
// itself), the play mark, the bar of what was watched, the title and the time left. A click
// resumes; a secondary click offers Resume and the removal from the shelf, which runs in
// `feedback` (the home's) so that its toast outlives the card.
DesktopPressable {
    id: card

    // Where the menu's removal runs and tells its outcome.
    property ContinueRemoval feedback: null
    property string imageUrl
    // The entry (a MediaItemPtr).
    property var item: null
    property string leftLabel
    property real progress: 0
    required property AppTexts texts
    property string title

    signal resumeRequested

    implicitHeight: art.height + 3 + row.height
    implicitWidth: 240

    onRightClicked: position => menu.showAt(card, position.x, position.y)
    onTapped: card.resumeRequested()

    Rectangle {
        anchors.fill: parent
        color: DesktopTokens.groupFill
        radius: 8
    }
    Item {
        id: art

        clip: true
        height: width * 9 / 16
        width: card.width

        DesktopArt {
            anchors.fill: parent
            cacheWidth: 400
            imageUrl: card.imageUrl
            monogramSize: 48
            visible: card.imageUrl.length > 0
        }
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.6)
            visible: card.imageUrl.length > 0
        }
        DesktopArt {
            anchors.fill: parent
            cacheWidth: 800
            fit: CachedArtwork.Contain
            imageUrl: card.imageUrl
            monogramSize: 48
            objectName: "desktop-continue-art"
            showTitle: true
            title: card.title
            titleKey: "desktop-continue-title"
        }
        Rectangle {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(0, 0, 0, 0.6)
            height: 30
            radius: 15
            width: 30

            Icon {
                anchors.centerIn: parent
                color: "white"
                glyph: Icons.play
                size: 20
            }
        }
    }
    Rectangle {
        id: track

        anchors.top: art.bottom
        color: Qt.rgba(1, 1, 1, 0.1)
        height: 3
        width: card.width

        Rectangle {
            color: DesktopTokens.accent
            height: parent.height
            width: parent.width * Math.max(0, Math.min(1, card.progress))
        }
    }
    Item {
        id: row

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.top: track.bottom
        height: titleText.implicitHeight + 22

        StyledText {
            id: titleText

            anchors.left: parent.left
            anchors.right: leftText.visible ? leftText.left : parent.right
            anchors.rightMargin: leftText.visible ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: card.title
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "size": 12
                })
        }
        StyledText {
            id: leftText

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            maximumLineCount: 1
            objectName: "desktop-continue-left"
            text: card.leftLabel
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.hintText,
                    "size": 11
                })
            visible: card.leftLabel.length > 0
        }
    }
    DesktopContinueMenu {
        id: menu

        feedback: card.feedback
        item: card.item
        playAction: function () {
            card.resumeRequested();
        }
        texts: card.texts
    }
}
