import QtQuick
import Oxlen

// The live grid with nothing to show.
Item {
    id: root

    property bool allHidden: false
    property bool myList: false
    required property AppTexts texts

    objectName: root.allHidden ? "desktop-live-all-hidden" : "desktop-live-empty"

    Column {
        anchors.centerIn: parent
        spacing: 8
        width: Math.min(parent.width - 40, 420)

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            color: DesktopTokens.hintText
            glyph: Icons.visibilityOff
            size: 36
            visible: root.allHidden
        }
        StyledText {
            color: DesktopTokens.text
            horizontalAlignment: Text.AlignHCenter
            text: root.allHidden ? root.texts.categoryAllHiddenTitle : root.myList ? root.texts.liveNoChannelsInMyList : root.texts.liveNoChannelsFound
            textStyle: DesktopTokens.style({
                    "size": root.allHidden ? 15 : 13,
                    "weight": root.allHidden ? 600 : 400
                })
            width: parent.width
            wrapMode: Text.WordWrap
        }
        StyledText {
            color: DesktopTokens.secondaryText
            horizontalAlignment: Text.AlignHCenter
            text: root.texts.categoryAllHiddenBody
            textStyle: DesktopTokens.style({
                    "size": 12
                })
            visible: root.allHidden
            width: parent.width
            wrapMode: Text.WordWrap
        }
    }
}
