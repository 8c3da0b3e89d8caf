import QtQuick
import Oxlen

// The muted live preview of the selected channel: the logo until the preview's session for this
// channel draws, the LIVE mark, pause, sound and full screen; a double click opens full screen.
Rectangle {
    id: box

    required property var channel
    property string language: "en"
    property bool muted: true
    property bool paused: false
    property TvLivePreview preview: null
    required property AppTexts texts

    signal fullScreen
    signal toggleMute
    signal togglePause

    border.color: DesktopTokens.cardBorder
    border.width: 1
    clip: true
    color: DesktopTokens.groupFill
    objectName: "desktop-live-preview"
    radius: 12

    TvChannelLogo {
        anchors.centerIn: parent
        height: 60
        label: box.channel.name || ""
        language: box.language
        logoUrl: box.channel.logoUrl || ""
        width: 96
    }
    // Only this layer follows the preview.
    TvPreviewVideoHost {
        anchors.fill: parent
        anchors.margins: 1
        objectName: "tv-live-preview-host"
        video: box.preview && box.preview.sessionItemId === box.channel.id ? box.preview.video : null
        visible: video !== null
    }
    TapHandler {
        onDoubleTapped: box.fullScreen()
    }
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        gradient: Gradient {
            GradientStop {
                color: "transparent"
                position: 0
            }
            GradientStop {
                color: Qt.rgba(0, 0, 0, 0.7)
                position: 1
            }
        }
    }
    Rectangle {
        color: DesktopTokens.filledButton
        height: 20
        radius: 4
        width: pill.implicitWidth + 14
        x: 10
        y: 10

        Row {
            id: pill

            anchors.centerIn: parent
            spacing: 5

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                height: 4
                radius: 2
                width: 4
            }
            StyledText {
                color: "white"
                text: box.texts.badgeLive
                textStyle: DesktopTokens.style({
                        "size": 10,
                        "weight": 700
                    })
            }
        }
    }
    Row {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        anchors.left: parent.left
        anchors.leftMargin: 4

        DesktopLivePreviewButton {
            glyph: box.paused ? Icons.play : Icons.pause
            label: box.paused ? box.texts.actionPlay : box.texts.actionPause
            objectName: "desktop-live-pause"

            onTapped: box.togglePause()
        }
        DesktopLivePreviewButton {
            glyph: box.muted ? Icons.volumeOff : Icons.volumeUp
            label: box.muted ? box.texts.actionUnmute : box.texts.actionMute
            objectName: "desktop-live-sound"

            onTapped: box.toggleMute()
        }
    }
    DesktopLivePreviewButton {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        anchors.right: parent.right
        anchors.rightMargin: 4
        glyph: Icons.openInFull
        label: box.texts.actionFullScreen
        objectName: "desktop-live-preview-fullscreen"

        onTapped: box.fullScreen()
    }
}
