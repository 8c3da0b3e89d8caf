import QtQuick
import Oxlen

// One programme of the guide box: its label and times, its title, the progress of a running one
// and its "Watch from start".
Column {
    id: block

    property string label
    property color labelColor
    property bool offerFromStart: false
    required property var program
    property bool showProgress: false
    required property AppTexts texts

    signal watchFromStart

    spacing: 6

    Item {
        height: labelText.implicitHeight
        width: parent.width

        StyledText {
            id: labelText

            color: block.labelColor
            font.letterSpacing: 1.3
            text: block.label
            textStyle: DesktopTokens.style({
                    "size": 11,
                    "weight": 600
                })
        }
        StyledText {
            anchors.right: parent.right
            color: DesktopTokens.secondaryText
            text: block.program.times || ""
            textStyle: DesktopTokens.style({
                    "size": 11
                })
        }
    }
    StyledText {
        color: DesktopTokens.text
        elide: Text.ElideRight
        maximumLineCount: 2
        text: block.program.title || ""
        textStyle: DesktopTokens.style({
                "size": 14,
                "weight": 500
            })
        width: parent.width
        wrapMode: Text.WordWrap
    }
    Rectangle {
        color: Qt.rgba(1, 1, 1, 0.1)
        height: 3
        radius: 1.5
        visible: block.showProgress
        width: parent.width

        Rectangle {
            color: DesktopTokens.accent
            height: parent.height
            radius: 1.5
            width: parent.width * Math.max(0, Math.min(1, block.program.progress || 0))
        }
    }
    DesktopPressable {
        id: fromStart

        height: 48
        label: block.texts.liveWatchFromStart
        objectName: "desktop-watch-from-start"
        visible: block.offerFromStart
        width: Math.max(48, fromStartRow.implicitWidth + 8)

        onTapped: block.watchFromStart()

        Row {
            id: fromStartRow

            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.accent
                glyph: Icons.replay
                size: 18
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.accent
                text: block.texts.liveWatchFromStart
                textStyle: DesktopTokens.style({
                        "size": 13,
                        "weight": 500
                    })
            }
        }
    }
}
