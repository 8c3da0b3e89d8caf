import QtQuick
import Oxlen

// One fact of a movie page: the label upper-cased over the value on a dark rounded tile; one
// accessibility node of the label and the value.
Rectangle {
    id: tile

    property string accessibleName
    property string label
    // The label as the language upper-cases it.
    property string upperLabel
    property string value

    Accessible.name: tile.accessibleName
    Accessible.role: Accessible.StaticText
    border.color: DesktopTokens.cardBorder
    border.width: 1
    color: DesktopTokens.groupFill
    implicitHeight: facts.implicitHeight + 28
    radius: 8

    Column {
        id: facts

        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            text: tile.upperLabel
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.mutedText,
                    "letterSpacing": 1.5,
                    "size": 10,
                    "weight": 600
                })
            width: parent.width
        }
        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            text: tile.value
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.text,
                    "size": 14
                })
            width: parent.width
        }
    }
}
