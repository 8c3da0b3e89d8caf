import QtQuick
import Oxlen

// One player: the video, the opening spinner, the resume question and the failure card, in the
// player's layer order. The other layers (subtitles, gestures, buffering, controls, lock, countdown,
// end card, seek feedback, desktop layer) take their slots between them.
Rectangle {
    id: screen

    required property PlayerSession session

    color: "#000000"
    focus: true
    objectName: "player-screen"

    Component.onCompleted: {
        screen.session.input.attachKeys(screen);
        screen.forceActiveFocus();
    }
    // A switch puts another session in the same screen.
    onSessionChanged: {
        if (screen.session)
            screen.session.input.attachKeys(screen);
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Back) {
            screen.session.close();
            event.accepted = true;
        }
    }

    // 1: the video.
    PlayerVideoHost {
        anchors.fill: parent
        objectName: "player-video"
        session: screen.session
    }
    // 5: the opening spinner, while an attempt opens and no retry runs.
    PlayerSpinner {
        anchors.centerIn: parent
        objectName: "player-opening"
        visible: screen.session.spinnerShown
    }
    // 4: the buffering pill, once a stall lasted 700 ms.
    PlayerBufferingPill {
        anchors.centerIn: parent
        input: screen.session.input
    }
    // The desktop layer (pointer activity, shortcuts, the mini window), the controls, the seek bubble.
    PlayerDesktopLayer {
        anchors.fill: parent
        input: screen.session.input
    }
    PlayerControlsBar {
        anchors.fill: parent
        input: screen.session.input
    }
    PlayerActionButtons {
        actions: screen.session.actions
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        anchors.right: parent.right
        anchors.rightMargin: 24
        input: screen.session.input
    }
    PlayerSeekBubble {
        anchors.centerIn: parent
        input: screen.session.input
    }
    // 6: the reconnect pill, while a dropped live stream waits for its reopen.
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        color: "#cc000000"
        height: reconnectRow.implicitHeight + 16
        objectName: "player-reconnecting"
        radius: height / 2
        visible: screen.session.liveReconnecting
        width: reconnectRow.implicitWidth + 32

        Row {
            id: reconnectRow

            anchors.centerIn: parent
            spacing: 10

            PlayerSpinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 18
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                color: "#ffffff"
                font.pixelSize: 15
                objectName: "player-reconnecting-text"
                text: screen.session.reconnectingText
            }
        }
    }
    // 4: how far behind live an archive window plays.
    PlayerCatchupLabel {
        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.top: parent.top
        anchors.topMargin: 24
        session: screen.session
    }
    // 11: the end of an episode.
    PlayerEpisodeEndCard {
        anchors.fill: parent
        session: screen.session
        visible: screen.session.episodeEndShown
    }
    // 12: the catch-up sheets.
    PlayerCatchupSheets {
        id: catchupSheets

        session: screen.session
    }
    PlayerCatchupSheet {
        anchors.fill: parent
        sheets: catchupSheets
    }
    Binding {
        property: "sheetShown"
        target: screen.session.input
        value: catchupSheets.shown !== PlayerCatchupSheets.None
    }
    Connections {
        function onCatchupRequested() {
            catchupSheets.showRewind();
        }
        function onDismissSheetRequested() {
            catchupSheets.dismiss();
        }

        target: screen.session.input
    }
    // 13: the failure card.
    PlayerErrorCard {
        anchors.fill: parent
        message: screen.session.cardText
        retrying: screen.session.retrying
        tryAgainText: screen.session.tryAgainText
        visible: screen.session.cardShown

        onRetry: screen.session.retry()
    }
    PlayerResumeDialog {
        anchors.fill: parent
        session: screen.session
        visible: screen.session.resumeAsked
    }
}
