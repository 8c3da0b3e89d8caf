import QtQuick
import Oxlen

// A small outlined button (an icon and a label) inside a target at least 48 high. Without an
// action it looks the same but ignores input and takes no focus.
Item {
    id: button

    // The button's action (a function), or null.
    property var action: null
    property bool destructive: false
    property string icon
    property string label
    readonly property color tint: button.destructive ? DesktopTokens.error : DesktopTokens.secondaryText

    implicitHeight: Math.max(48, pill.height)
    implicitWidth: pill.width

    DesktopPressable {
        id: press

        anchors.fill: parent
        enabled: typeof button.action === "function"
        label: button.label
        objectName: "desktop-small-button"

        onTapped: {
            const run = button.action;
            run();
        }
    }
    Rectangle {
        id: pill

        anchors.verticalCenter: parent.verticalCenter
        border.color: button.destructive ? "#5a2f35" : DesktopTokens.outlinedBorder
        border.width: 1
        color: press.hovered ? DesktopTokens.hoverFill : "transparent"
        height: Math.max(glyph.height, text.implicitHeight) + 12
        radius: 6
        width: 11 + (glyph.visible ? glyph.width + 6 : 0) + text.implicitWidth + 11

        Icon {
            id: glyph

            anchors.verticalCenter: parent.verticalCenter
            color: button.tint
            glyph: button.icon
            size: 13
            visible: button.icon !== ""
            x: 11
        }
        StyledText {
            id: text

            Accessible.ignored: true
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            textStyle: DesktopTokens.style({
                    "color": button.tint,
                    "size": 12
                })
            x: glyph.visible ? glyph.x + glyph.width + 6 : 11
        }
    }
}
