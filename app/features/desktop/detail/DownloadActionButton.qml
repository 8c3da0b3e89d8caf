import QtQuick
import Oxlen

// The download button of one item: an outlined button with a text (labelled) or an icon button
// whose tooltip is the label while idle. It shows the item's download state (download,
// downloading with its ring, resume, queued, waiting for Wi-Fi, downloaded) and is hidden when
// the item cannot be downloaded.
DesktopPressable {
    id: button

    // The idle text: the labelled variant's label, the icon's tooltip.
    property string idleLabel
    property bool labelled: true
    property DownloadButtonModel model: null
    property int ringSize: 15
    required property AppTexts texts

    readonly property int state: button.model ? button.model.state : DownloadButtonModel.Hidden
    readonly property string stateText: {
        switch (button.state) {
        case DownloadButtonModel.Downloading:
            return button.texts.downloadStateDownloading;
        case DownloadButtonModel.Paused:
            return button.texts.downloadResume;
        case DownloadButtonModel.Queued:
            return button.texts.downloadStateQueued;
        case DownloadButtonModel.WaitingForWifi:
            return button.texts.downloadStateWaitingForWifi;
        case DownloadButtonModel.Downloaded:
            return button.texts.downloadDone;
        }
        return button.idleLabel;
    }
    readonly property string glyph: {
        switch (button.state) {
        case DownloadButtonModel.Paused:
            return Icons.download;
        case DownloadButtonModel.Queued:
            return Icons.schedule;
        case DownloadButtonModel.WaitingForWifi:
            return Icons.wifiOff;
        case DownloadButtonModel.Downloaded:
            return Icons.downloadDone;
        }
        return Icons.download;
    }

    implicitHeight: button.labelled ? 40 : 32
    implicitWidth: button.labelled ? content.implicitWidth + 28 : 32
    label: button.stateText
    visible: button.state !== DownloadButtonModel.Hidden

    onTapped: button.model.activate()

    Rectangle {
        anchors.fill: parent
        border.color: DesktopTokens.outlinedBorder
        border.width: button.labelled ? 1 : 0
        color: button.hovered ? DesktopTokens.hoverFill : "transparent"
        radius: button.labelled ? 6 : width / 2
    }
    Row {
        id: content

        anchors.centerIn: parent
        spacing: 8

        Item {
            anchors.verticalCenter: parent.verticalCenter
            height: button.labelled ? 15 : 18
            width: height

            Icon {
                anchors.centerIn: parent
                color: button.state === DownloadButtonModel.Downloaded ? DesktopTokens.success : DesktopTokens.text
                glyph: button.glyph
                size: parent.height
                visible: button.state !== DownloadButtonModel.Downloading
            }
            // The progress ring while it downloads (a quarter turn while the total is unknown).
            Canvas {
                id: ring

                readonly property real progress: button.model ? button.model.progress : -1

                anchors.centerIn: parent
                height: button.ringSize
                objectName: "download-ring"
                visible: button.state === DownloadButtonModel.Downloading
                width: button.ringSize

                onPaint: {
                    const ctx = ring.getContext("2d");
                    ctx.reset();
                    const r = ring.width / 2 - 1.5;
                    ctx.lineWidth = 2;
                    ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.2);
                    ctx.beginPath();
                    ctx.arc(ring.width / 2, ring.height / 2, r, 0, 2 * Math.PI);
                    ctx.stroke();
                    ctx.strokeStyle = DesktopTokens.accent;
                    ctx.beginPath();
                    const sweep = ring.progress < 0 ? 0.25 : ring.progress;
                    ctx.arc(ring.width / 2, ring.height / 2, r, -Math.PI / 2, -Math.PI / 2 + sweep * 2 * Math.PI);
                    ctx.stroke();
                }
                onProgressChanged: ring.requestPaint()
                onVisibleChanged: ring.requestPaint()
            }
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            maximumLineCount: 1
            text: button.stateText
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.text,
                    "size": 13
                })
            visible: button.labelled
        }
    }
    DesktopToolTip {
        text: button.idleLabel
        visible: !button.labelled && button.hovered && button.state === DownloadButtonModel.Idle
    }
}
