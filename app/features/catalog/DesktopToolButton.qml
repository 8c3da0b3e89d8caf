import QtQuick
import Oxlen

// A tool of a toolbar: without a label a 34 px square with the icon, with one a DesktopToolFace
// with icon, label and badge; drawn at 40 % and inert while disabled.
DesktopPressable {
    id: tool

    property string badge
    property string glyph
    property string text
    property string tooltip

    enabled: true
    implicitHeight: 34
    implicitWidth: tool.text.length > 0 ? face.implicitWidth : 34
    label: tool.tooltip

    onHoveredChanged: {
        if (tool.hovered)
            tip.active = true;
    }

    // qmllint disable unqualified
    // One face or the other, made only when it shows.
    Loader {
        id: face

        active: tool.text.length > 0
        anchors.fill: parent

        sourceComponent: DesktopToolFace {
            badge: tool.badge
            hovered: tool.hovered
            icon: tool.glyph
            label: tool.text
            labelKey: tool.objectName + "-label"
            opacity: tool.enabled ? 1 : 0.4
        }
    }
    Loader {
        active: tool.text.length === 0
        anchors.fill: parent

        sourceComponent: Rectangle {
            border.color: DesktopTokens.quietBorder
            border.width: 1
            color: tool.hovered ? DesktopTokens.hoverFill : DesktopTokens.fieldFill
            opacity: tool.enabled ? 1 : 0.4
            radius: 6

            Icon {
                anchors.centerIn: parent
                color: DesktopTokens.secondaryText
                glyph: tool.glyph
                size: 15
            }
        }
    }
    // qmllint enable unqualified
    // Made at the first hover: a toolbar shows before anyone points at it.
    Loader {
        id: tip

        active: false

        // qmllint disable unqualified
        sourceComponent: DesktopToolTip {
            parent: tool
            text: tool.tooltip
            visible: tool.hovered && tool.tooltip.length > 0
        }
        // qmllint enable unqualified
    }
}
