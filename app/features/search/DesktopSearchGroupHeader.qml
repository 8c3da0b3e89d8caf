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

    StyledText {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: header.label
        textStyle: DesktopTokens.style({
                "color": DesktopTokens.hintText,
                "letterSpacing": 1,
                "size": 10.5,
                "weight": 600
            })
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

        StyledText {
            id: count

            anchors.verticalCenter: parent.verticalCenter
            text: header.countText
            textStyle: DesktopTokens.style({
                    "color": header.linked ? DesktopTokens.accentText : DesktopTokens.hintText,
                    "size": 11
                })
        }
    }
}
