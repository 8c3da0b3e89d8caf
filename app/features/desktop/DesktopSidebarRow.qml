import QtQuick
import Oxlen

// A navigation row of the sidebar: the icon and the label on one line; selected, the faint fill
// with the icon in the accent and a bright label.
DesktopPressable {
    id: row

    property string icon

    implicitHeight: 40
    implicitWidth: 180

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        color: row.selected || row.hovered ? DesktopTokens.hoverFill : "transparent"
        radius: 8
    }
    Icon {
        id: glyph

        anchors.verticalCenter: parent.verticalCenter
        color: row.selected ? DesktopTokens.accent : DesktopTokens.sidebarText
        glyph: row.icon
        size: 19
        x: 22
    }
    StyledText {
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        text: row.label
        textStyle: DesktopTokens.style({
                "color": row.selected ? DesktopTokens.text : DesktopTokens.sidebarText,
                "size": 13
            })
    }
}
