import QtQuick
import Oxlen

// While an archive window plays: how far behind live it is ("30 min behind · Sports").
Rectangle {
    id: label

    required property PlayerSession session

    color: "#cc000000"
    height: content.implicitHeight + 12
    objectName: "player-catchup-label"
    radius: height / 2
    visible: label.session.catchupPlaying
    width: content.implicitWidth + 28

    PlayerShownContent {
        id: content

        anchors.centerIn: parent

        // qmllint disable unqualified
        sourceComponent: Row {
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: "#ffffff"
                glyph: Icons.history
                size: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: "#ffffff"
                font.pixelSize: 15
                objectName: "player-catchup-label-text"
                text: label.session.subtitleLine
                textFormat: Text.PlainText
            }
        }
        // qmllint enable unqualified
    }
}
