import QtQuick
import Oxlen

// The player's small actions at the bottom right: My list (the list picker opens above it when the
// user keeps saved lists) and the download of the item played, showing its state and, while it
// downloads, a progress ring. They fade with the controls; the picker holds the controls shown.
Row {
    id: buttons

    required property PlayerActions actions
    required property PlayerInput input
    readonly property bool shown: buttons.input.controlsVisible && !buttons.input.desktop.miniWindow
    readonly property int downloadState: buttons.actions.download ? buttons.actions.download.state : DownloadButtonModel.Hidden

    enabled: buttons.shown
    objectName: "player-actions"
    opacity: buttons.shown ? 1 : 0
    spacing: 12
    visible: opacity > 0

    Behavior on opacity {
        NumberAnimation {
            duration: 180
        }
    }

    PlayerRoundButton {
        id: myList

        glyph: buttons.actions.inMyList ? Icons.playlistAddCheck : Icons.playlistAdd
        objectName: "player-my-list"
        text: buttons.actions.myListText

        onActiveFocusChanged: buttons.input.setControlsFocused(activeFocus)
        onClicked: buttons.actions.toggleMyList()
    }
    PlayerRoundButton {
        id: download

        glyph: {
            switch (buttons.downloadState) {
            case DownloadButtonModel.Queued:
                return Icons.schedule;
            case DownloadButtonModel.WaitingForWifi:
                return Icons.wifiOff;
            case DownloadButtonModel.Downloaded:
                return Icons.downloadDone;
            case DownloadButtonModel.Downloading:
                return "";
            }
            return Icons.download;
        }
        objectName: "player-download"
        text: buttons.actions.downloadText
        visible: buttons.downloadState !== DownloadButtonModel.Hidden

        onActiveFocusChanged: buttons.input.setControlsFocused(activeFocus)
        onClicked: buttons.actions.activateDownload(AppTheme.player)

        // While it downloads: the share received (a quarter turn while the total is unknown).
        Canvas {
            id: ring

            readonly property real progress: buttons.actions.download ? buttons.actions.download.progress : -1

            anchors.centerIn: parent
            height: 26
            objectName: "player-download-ring"
            visible: buttons.downloadState === DownloadButtonModel.Downloading
            width: 26

            onPaint: {
                const ctx = ring.getContext("2d");
                ctx.reset();
                const r = ring.width / 2 - 2;
                ctx.lineWidth = 3;
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.25);
                ctx.beginPath();
                ctx.arc(ring.width / 2, ring.height / 2, r, 0, 2 * Math.PI);
                ctx.stroke();
                ctx.strokeStyle = "#ffffff";
                ctx.beginPath();
                const sweep = ring.progress < 0 ? 0.25 : ring.progress;
                ctx.arc(ring.width / 2, ring.height / 2, r, -Math.PI / 2, -Math.PI / 2 + sweep * 2 * Math.PI);
                ctx.stroke();
            }
            onProgressChanged: ring.requestPaint()
            onVisibleChanged: ring.requestPaint()
        }
    }
    DesktopListPicker {
        id: picker

        flows: buttons.actions.lists
        x: buttons.width - picker.width
        y: -picker.height - 12

        onVisibleChanged: buttons.input.setMenuOpen(picker.visible)
    }
}
