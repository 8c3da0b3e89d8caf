import QtQuick
import Oxlen

// One choice of a segmented control: a target of at least 48 by 48 holding a pill with the label,
// tinted rose with the accent label when selected, grey otherwise.
DesktopPressable {
    id: segment

    Accessible.checkable: true
    Accessible.checked: segment.selected
    Accessible.role: Accessible.RadioButton
    implicitHeight: 48
    implicitWidth: Math.max(48, pill.width)

    Rectangle {
        id: pill

        anchors.centerIn: parent
        color: segment.selected ? DesktopTokens.selectedFill : segment.hovered ? DesktopTokens.hoverFill : "transparent"
        height: text.implicitHeight + 10
        objectName: "desktop-segment-pill"
        radius: 5
        width: text.implicitWidth + 22

        StyledText {
            id: text

            anchors.centerIn: parent
            color: segment.selected ? DesktopTokens.accentText : DesktopTokens.mutedText
            text: segment.label
            textStyle: DesktopTokens.style({
                    "size": 12
                })
        }
    }
}
