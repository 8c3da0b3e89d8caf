import QtQuick
import Oxlen

// The header of a group of hits: the group's name in capitals and its count, a link to the
// group's tab under All.
Item {
    id: header

    property string countText
    property string label
    property bool linked: false

    signal seeAll

    height: 36

    // The desktop's styles as constants, as in the rows.
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.hintText
        font.letterSpacing: 1
        font.pixelSize: 11
        font.weight: 600
        lineHeight: 13.125
        lineHeightMode: Text.FixedHeight
        text: header.label
        textFormat: Text.PlainText
    }
    DesktopPressable {
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        enabled: header.linked
        height: 24
        label: header.countText
        width: count.implicitWidth

        onTapped: header.seeAll()

        Text {
            id: count

            anchors.verticalCenter: parent.verticalCenter
            color: header.linked ? DesktopTokens.accentText : DesktopTokens.hintText
            font.pixelSize: 11
            lineHeight: 13.75
            lineHeightMode: Text.FixedHeight
            text: header.countText
            textFormat: Text.PlainText
        }
    }
}
