import QtQuick
import Oxlen

// An episode of the compact series screen: the 96 × 56 thumbnail (the number when there is no
// artwork or it fails), the name, the duration and "Where you left off", the progress (a bar, or
// the position without a duration) and the watched mark. Tapping it plays the episode.
DesktopPressable {
    id: row

    required property bool canDownload
    // The episode's download button; null when the screen offers none.
    property DownloadButtonModel download: null
    required property string durationText
    required property string episodeId
    required property string imageUrl
    required property bool inProgress
    required property int number
    required property string positionText
    required property real progress
    required property bool resumeTarget
    required property AppTexts texts
    property Theme theme: AppTheme.current
    required property string title
    required property bool watched

    implicitHeight: Math.max(thumb.height, column.implicitHeight) + 16
    label: row.title
    objectName: "episode-row-" + row.episodeId

    Rectangle {
        anchors.fill: parent
        color: row.theme.colors.onSurface
        opacity: row.pressed ? 0.10 : row.hovered ? 0.05 : 0
    }
    Rectangle {
        id: thumb

        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: row.theme.colors.surfaceContainerLow
        height: 56
        radius: 8
        width: 96
        x: 16

        // qmllint disable unqualified
        Component {
            id: numberFace

            Item {
                StyledText {
                    anchors.fill: parent
                    color: row.theme.colors.onSurfaceVariant
                    font.bold: true
                    objectName: "episode-row-number"
                    horizontalAlignment: Text.AlignHCenter
                    text: String(row.number)
                    textStyle: row.theme.text.titleMedium
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
        // qmllint enable unqualified
        Loader {
            active: row.imageUrl.length === 0
            anchors.fill: parent
            sourceComponent: numberFace
        }
        AsyncImage {
            anchors.fill: parent
            decodeWidth: 240
            fallback: numberFace
            radius: 8
            url: row.imageUrl
            visible: row.imageUrl.length > 0
        }
    }
    Column {
        id: column

        anchors.left: thumb.right
        anchors.leftMargin: 12
        anchors.right: mark.visible ? mark.left : downloadButton.visible ? downloadButton.left : parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 2
            text: row.title
            textStyle: row.theme.text.titleSmall
            width: parent.width
            wrapMode: Text.Wrap
        }
        Flow {
            spacing: 8
            visible: row.durationText.length > 0 || row.resumeTarget
            width: parent.width

            StyledText {
                color: row.theme.colors.onSurfaceVariant
                text: row.durationText
                textStyle: row.theme.text.bodySmall
                visible: row.durationText.length > 0
            }
            StyledText {
                color: row.theme.colors.primary
                font.bold: true
                objectName: "episode-row-resume"
                text: row.texts.episodeWhereYouLeftOff
                textStyle: row.theme.text.bodySmall
                visible: row.resumeTarget
            }
        }
        Item {
            height: 2
            visible: row.inProgress
            width: 1
        }
        StyledText {
            color: row.theme.colors.primary
            font.weight: Font.DemiBold
            objectName: "episode-row-position"
            text: row.positionText
            textStyle: row.theme.text.bodySmall
            visible: row.inProgress && row.progress < 0
        }
        Rectangle {
            color: row.theme.colors.surfaceContainerHighest
            height: 3
            objectName: "episode-row-progress"
            radius: 2
            visible: row.inProgress && row.progress >= 0
            width: parent.width

            Rectangle {
                color: row.theme.colors.primary
                height: parent.height
                radius: 2
                width: parent.width * Math.max(0, row.progress)
            }
        }
    }
    Icon {
        id: mark

        Accessible.name: row.texts.episodeWatched
        anchors.right: downloadButton.visible ? downloadButton.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        color: row.theme.colors.primary
        glyph: Icons.checkCircle
        objectName: "episode-row-watched"
        size: 20
        visible: row.watched
    }
    DownloadActionButton {
        id: downloadButton

        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        idleLabel: row.texts.episodeDownload
        labelled: false
        model: row.download
        objectName: "episode-download-" + row.episodeId
        ringSize: 16
        texts: row.texts
        visible: row.canDownload && row.download !== null && row.download.canDownload
    }
}
