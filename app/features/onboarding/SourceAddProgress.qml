import QtQuick
import Oxlen

// The content of the busy Add button: a small spinner, the percent when the fraction is known,
// and the stage text on one line.
Item {
    id: progress

    property color color
    required property WelcomeScreenState model
    property textStyle textStyle

    implicitHeight: 20
    implicitWidth: row.implicitWidth
    objectName: "source-progress"

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 10
        width: Math.min(implicitWidth, progress.width)

        Item {
            anchors.verticalCenter: parent.verticalCenter
            height: 20
            width: 20

            Rectangle {
                anchors.fill: parent
                border.color: progress.color
                border.width: 2
                color: "transparent"
                opacity: 0.3
                radius: 10
            }
            // One quarter of the ring, turning.
            Item {
                anchors.fill: parent

                Item {
                    clip: true
                    height: 10
                    width: 10

                    Rectangle {
                        border.color: progress.color
                        border.width: 2
                        color: "transparent"
                        height: 20
                        radius: 10
                        width: 20
                    }
                }

                PacedLoop on rotation {
                    duration: 900
                    from: 0
                    running: progress.visible && !UiSettings.motionReduced
                    to: 360
                }
            }
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            objectName: "source-progress-percent"
            text: progress.model.progressPercent
            textStyle: progress.textStyle.withColor(progress.color)
            visible: progress.model.progressPercent !== ""
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "source-progress-stage"
            text: progress.model.stageText
            textStyle: progress.textStyle.withColor(progress.color)
            visible: progress.model.stageText !== ""
        }
    }
}
