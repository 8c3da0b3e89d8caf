import QtQuick
import QtQuick.Templates as T
import Oxlen

// The failure card: a badge, the message (selectable, so the user can copy it) and "Try again";
// while the retry runs the badge turns into progress and the button waits.
Item {
    id: card

    readonly property bool compact: card.height < 480
    property string message
    property bool retrying: false
    property string tryAgainText

    signal retry

    objectName: "player-error-card"

    PlayerShownContent {
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Flickable {
            anchors.fill: parent
            contentHeight: Math.max(height, frame.height + 32)
            contentWidth: width

            Rectangle {
                id: frame

                anchors.centerIn: parent
                color: "#e0101820"
                height: column.implicitHeight + 2 * column.padding
                radius: 16
                width: Math.min(420, card.width - 32)

                Column {
                    id: column

                    padding: card.compact ? 16 : 28
                    spacing: card.compact ? 12 : 20
                    width: parent.width

                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: card.compact ? 44 : 60
                        width: height

                        Rectangle {
                            anchors.fill: parent
                            color: "#33ffffff"
                            radius: width / 2
                        }
                        Icon {
                            anchors.centerIn: parent
                            color: AppTheme.player.colors.error
                            glyph: Icons.error
                            size: card.compact ? 24 : 32
                            visible: !card.retrying
                        }
                        PlayerSpinner {
                            anchors.centerIn: parent
                            size: card.compact ? 28 : 36
                            visible: card.retrying
                        }
                    }
                    TextEdit {
                        color: "#ffffff"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        objectName: "player-error-text"
                        readOnly: true
                        selectByMouse: true
                        text: card.message
                        textFormat: TextEdit.PlainText
                        width: parent.width - 2 * column.padding
                        wrapMode: TextEdit.Wrap

                        Accessible.name: card.message
                        Accessible.role: Accessible.AlertMessage
                    }
                    T.Button {
                        id: retryButton

                        anchors.horizontalCenter: parent.horizontalCenter
                        enabled: !card.retrying
                        focusPolicy: Qt.StrongFocus
                        implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
                        implicitWidth: Math.max(160, implicitContentWidth + leftPadding + rightPadding)
                        leftPadding: 24
                        objectName: "player-error-retry"
                        rightPadding: 24
                        text: card.tryAgainText

                        background: Rectangle {
                            color: "#ffffff"
                            opacity: retryButton.enabled ? (retryButton.down ? 0.85 : 1) : 0.6
                            radius: 24
                        }
                        contentItem: Row {
                            spacing: 8

                            Item {
                                anchors.verticalCenter: parent.verticalCenter
                                height: 20
                                width: 20

                                Icon {
                                    anchors.centerIn: parent
                                    color: "#000000"
                                    glyph: Icons.refresh
                                    size: 20
                                    visible: !card.retrying
                                }
                                PlayerSpinner {
                                    anchors.centerIn: parent
                                    color: "#000000"
                                    size: 18
                                    visible: card.retrying
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                color: "#000000"
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                text: retryButton.text
                                textFormat: Text.PlainText
                            }
                        }

                        Keys.onEnterPressed: retryButton.clicked()
                        Keys.onReturnPressed: retryButton.clicked()
                        onClicked: card.retry()
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
