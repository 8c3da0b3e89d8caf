import QtQuick
import Oxlen

// The question where to start, over the player: a barrier that does not close it, "Start over" and
// the primary "Resume". Escape closes it without a choice, which closes the player.
Rectangle {
    id: dialog

    required property PlayerSession session

    color: "#99000000"
    objectName: "player-resume-dialog"

    Keys.onEscapePressed: dialog.session.answerResume(PlayerSession.ResumeClosed)

    PlayerShownContent {
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            // Takes the pointer, so nothing below reacts; a click outside answers nothing.
            MouseArea {
                anchors.fill: parent
            }
            Rectangle {
                anchors.centerIn: parent
                color: AppTheme.playerTokensOf(AppTheme.player).sheetBackground
                height: content.implicitHeight + 48
                radius: 20
                width: Math.min(440, dialog.width - 48)

                Column {
                    id: content

                    anchors.centerIn: parent
                    spacing: 16
                    width: parent.width - 48

                    Text {
                        color: "#ffffff"
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        text: dialog.session.resumeTitle
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                    }
                    Text {
                        color: AppTheme.playerTokensOf(AppTheme.player).mutedForeground
                        font.pixelSize: 15
                        objectName: "player-resume-message"
                        text: dialog.session.resumeMessage
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.Wrap
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 8

                        TextButton {
                            objectName: "player-resume-start-over"
                            text: dialog.session.resumeStartOverText
                            theme: AppTheme.player

                            onClicked: dialog.session.answerResume(PlayerSession.ResumeRestart)
                        }
                        FilledButton {
                            id: resumeButton

                            objectName: "player-resume-resume"
                            text: dialog.session.resumeResumeText
                            theme: AppTheme.player

                            // Made when the dialog first shows; focused each time it shows.
                            Component.onCompleted: if (dialog.visible)
                                resumeButton.forceActiveFocus()
                            onClicked: dialog.session.answerResume(PlayerSession.ResumeResume)
                        }
                    }
                }
            }
            Connections {
                function onVisibleChanged() {
                    if (dialog.visible)
                        resumeButton.forceActiveFocus();
                }

                target: dialog
            }
        }
        // qmllint enable unqualified
    }
}
