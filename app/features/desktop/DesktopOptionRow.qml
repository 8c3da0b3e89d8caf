import QtQuick
import Oxlen

// A row that chooses one of a few values: the title (and subtitle) at the left, a segmented
// control with the options at the right.
Item {
    id: row

    property var options: []
    property string subtitle
    property string title
    property var value

    signal chosen(var value)

    implicitHeight: Math.max(48, texts.implicitHeight + 20, segmented.implicitHeight + 8)
    implicitWidth: 32 + texts.implicitWidth + 14 + segmented.implicitWidth

    Column {
        id: texts

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: segmented.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        bottomPadding: 6
        spacing: 3
        topPadding: 6

        StyledText {
            text: row.title
            textStyle: DesktopTokens.style({
                    "size": 13
                })
            width: parent.width
            wrapMode: Text.Wrap
        }
        StyledText {
            text: row.subtitle
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.mutedText,
                    "size": 11
                })
            visible: row.subtitle !== ""
            width: parent.width
            wrapMode: Text.Wrap
        }
    }
    DesktopSegmented {
        id: segmented

        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        label: row.title
        options: row.options
        value: row.value

        onChosen: value => row.chosen(value)
    }
}
