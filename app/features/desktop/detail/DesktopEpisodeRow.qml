import QtQuick
import Oxlen

// One episode of the shown season: the number, the thumbnail with its progress bar, title and
// description, "Watched", the time left or the duration, the where-you-left-off mark and the
// episode's download button. The row is one button that plays; the download button is apart.
Item {
    id: row

    property string accessibleLabel
    property bool canDownload: false
    property string description
    property DownloadButtonModel download: null
    property string episodeId
    property string imageUrl
    property int number: 0
    // Below 0: no bar.
    property real progress: -1
    property bool resumeTarget: false
    property string sideText
    required property AppTexts texts
    property string title
    property bool watched: false

    signal play

    implicitHeight: 108

    DesktopPressable {
        id: area

        anchors.fill: parent
        label: row.accessibleLabel
        objectName: "desktop-episode-" + row.episodeId

        onTapped: row.play()

        Rectangle {
            anchors.fill: parent
            border.color: row.resumeTarget ? DesktopTokens.accent : "transparent"
            border.width: row.resumeTarget ? 1 : 0
            color: row.resumeTarget ? Qt.rgba(DesktopTokens.accent.r, DesktopTokens.accent.g, DesktopTokens.accent.b, 0.12) : (area.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent")
            objectName: "desktop-episode-box-" + row.episodeId
            radius: 8
        }
        StyledText {
            id: numberText

            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: row.number
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.mutedText,
                    "size": 15
                })
            width: 28
        }
        Item {
            id: thumbnail

            anchors.left: numberText.right
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            height: 150 * 9 / 16
            width: 150

            DesktopArt {
                anchors.fill: parent
                cacheWidth: 400
                imageUrl: row.imageUrl
                monogramSize: 24
                radius: 6
                title: row.title
            }
            Rectangle {
                anchors.bottom: parent.bottom
                color: Qt.rgba(1, 1, 1, 0.2)
                height: 3
                objectName: "desktop-episode-progress-" + row.episodeId
                visible: row.progress >= 0
                width: parent.width

                Rectangle {
                    color: DesktopTokens.accent
                    height: parent.height
                    width: parent.width * Math.max(0, row.progress)
                }
            }
        }
        Column {
            anchors.left: thumbnail.right
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.title
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.text,
                        "size": 14,
                        "weight": 500
                    })
                width: parent.width
            }
            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.description
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.mutedText,
                        "size": 12
                    })
                visible: row.description !== ""
                width: parent.width
            }
        }
        Row {
            id: trailing

            anchors.right: parent.right
            anchors.rightMargin: row.canDownload ? 56 : 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Row {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "desktop-episode-watched-" + row.episodeId
                spacing: 4
                visible: row.watched

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    color: DesktopTokens.success
                    glyph: Icons.check
                    size: 15
                }
                StyledText {
                    text: row.texts.episodeWatched
                    textStyle: DesktopTokens.style({
                            "color": DesktopTokens.success,
                            "size": 12
                        })
                }
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                objectName: "desktop-episode-side-" + row.episodeId
                text: row.sideText
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.mutedText,
                        "size": 12
                    })
                visible: row.sideText !== ""
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.accent
                glyph: Icons.play
                objectName: "desktop-episode-resume-" + row.episodeId
                size: 18
                visible: row.resumeTarget
            }
        }
    }
    DownloadActionButton {
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        idleLabel: row.texts.episodeDownload
        labelled: false
        model: row.download
        objectName: "desktop-episode-download-" + row.episodeId
        ringSize: 16
        texts: row.texts
        visible: row.canDownload && row.download !== null && row.download.canDownload
    }
}
