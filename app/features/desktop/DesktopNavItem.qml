import QtQuick
import Oxlen

// A navigation entry of the settings page's section list: the section's icon and title, tinted
// rose when selected; in the vertical list the title shrinks with an ellipsis, in the strip it
// keeps its width.
DesktopPressable {
    id: item

    property string icon
    property string title
    property bool vertical: true

    implicitHeight: 48
    implicitWidth: 12 + glyph.width + 10 + text.implicitWidth + 14
    label: item.title

    Rectangle {
        anchors.fill: parent
        color: item.selected ? DesktopTokens.selectedFill : item.pressed ? Qt.rgba(1, 1, 1, 0.08) : item.hovered ? DesktopTokens.hoverFill : "transparent"
        radius: 8
    }
    Icon {
        id: glyph

        anchors.verticalCenter: parent.verticalCenter
        color: item.selected ? DesktopTokens.accent : DesktopTokens.sidebarText
        glyph: item.icon
        size: 18
        x: 12
    }
    StyledText {
        id: text

        anchors.verticalCenter: parent.verticalCenter
        elide: item.vertical ? Text.ElideRight : Text.ElideNone
        text: item.title
        textStyle: DesktopTokens.style({
                "color": item.selected ? DesktopTokens.accentText : DesktopTokens.sidebarText,
                "size": 13
            })
        width: item.vertical ? item.width - x - 14 : implicitWidth
        x: glyph.x + glyph.width + 10
    }
}
