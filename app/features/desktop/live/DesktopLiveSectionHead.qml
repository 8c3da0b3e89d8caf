import QtQuick
import Oxlen

// The heading above the channel grid with the quick-switch hint.
Item {
    id: root

    required property AppTexts texts
    property string title

    implicitHeight: 28

    StyledText {
        id: heading

        Accessible.role: Accessible.Heading
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.text
        text: root.title
        textStyle: DesktopTokens.style({
                "size": 12,
                "weight": 500
            })
    }
    StyledText {
        anchors.left: heading.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.secondaryText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignRight
        maximumLineCount: 1
        text: root.texts.liveQuickSwitch
        textStyle: DesktopTokens.style({
                "size": 11
            })
    }
}
