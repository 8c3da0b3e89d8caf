import QtQuick
import QtQuick.Templates as T
import Oxlen

// The end of an episode: watch it again, or go on to the next one when there is one. In the
// bottom right corner, above the control bar while the controls show.
Item {
    id: endCard

    property real bottomInset: 0
    required property PlayerSession session

    objectName: "player-episode-end"

    component CardButton: T.Button {
        id: cardButton

        property bool filled: false
        property string glyph

        focusPolicy: Qt.StrongFocus
        implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
        implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
        leftPadding: 16
        rightPadding: 18

        background: Rectangle {
            color: cardButton.filled ? "#ffffff" : (cardButton.down ? "#33ffffff" : "transparent")
            opacity: cardButton.down && cardButton.filled ? 0.85 : 1
            radius: 24
        }
        contentItem: Row {
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: cardButton.filled ? "#000000" : "#ffffff"
                glyph: cardButton.glyph
                size: 20
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: cardButton.filled ? "#000000" : "#ffffff"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                text: cardButton.text
                textFormat: Text.PlainText
            }
        }

        Keys.onEnterPressed: cardButton.clicked()
        Keys.onReturnPressed: cardButton.clicked()
    }

    PlayerShownContent {
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: endCard.bottomInset + 16
                anchors.right: parent.right
                anchors.rightMargin: 16
                border.color: "#1fffffff"
                color: "#e0101820"
                height: row.implicitHeight + 16
                radius: 16
                width: Math.min(360, row.implicitWidth + 16, endCard.width - 32)

                Flow {
                    id: row

                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 4

                    CardButton {
                        glyph: Icons.replay
                        objectName: "player-episode-end-replay"
                        text: endCard.session.watchAgainText

                        onClicked: endCard.session.replayEpisode()
                    }
                    CardButton {
                        filled: true
                        glyph: Icons.skipNext
                        objectName: "player-episode-end-next"
                        text: endCard.session.nextEpisodeText
                        visible: endCard.session.episodeEndHasNext

                        onClicked: endCard.session.playNextEpisode()
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
