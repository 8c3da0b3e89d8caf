import QtQuick
import Oxlen

// NOW and NEXT of the selected channel, with the running programme's progress and "Watch from
// start" where the archive reaches its start; scrolls inside the preview's height.
Rectangle {
    id: box

    required property var current
    required property var next
    property bool offerFromStart: false
    required property AppTexts texts

    signal watchFromStart

    border.color: DesktopTokens.cardBorder
    border.width: 1
    color: DesktopTokens.groupFill
    implicitHeight: column.implicitHeight + 28
    objectName: "desktop-live-guide"
    radius: 12

    Flickable {
        anchors.fill: parent
        anchors.margins: 14
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: column.implicitHeight

        Column {
            id: column

            spacing: 0
            width: parent.width

            DesktopLiveProgramBlock {
                label: box.texts.liveGuideNow
                labelColor: DesktopTokens.accent
                offerFromStart: box.offerFromStart
                program: box.current
                showProgress: true
                texts: box.texts
                visible: box.current.title !== undefined
                width: parent.width

                onWatchFromStart: box.watchFromStart()
            }
            Item {
                height: 25
                visible: box.current.title !== undefined && box.next.title !== undefined
                width: parent.width

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    color: DesktopTokens.cardBorder
                    height: 1
                    width: parent.width
                }
            }
            DesktopLiveProgramBlock {
                label: box.texts.liveGuideNext
                labelColor: DesktopTokens.hintText
                program: box.next
                texts: box.texts
                visible: box.next.title !== undefined
                width: parent.width
            }
        }
    }
}
