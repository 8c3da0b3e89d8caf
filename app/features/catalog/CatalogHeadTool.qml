import QtQuick
import Oxlen

// A tool of the catalog head: a 34 px box with an icon, an optional label and badge; drawn at
// 40 % and inert without an action.
DesktopPressable {
    id: tool

    property string badge
    property string glyph
    property string text
    property string tooltip

    enabled: true
    implicitHeight: 34
    implicitWidth: tool.text.length > 0 ? Math.min(220, row.implicitWidth + 22) : 34
    label: tool.tooltip

    Rectangle {
        anchors.fill: parent
        border.color: DesktopTokens.quietBorder
        border.width: 1
        color: tool.hovered ? DesktopTokens.hoverFill : DesktopTokens.fieldFill
        opacity: tool.enabled ? 1 : 0.4
        radius: 6

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 7

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.secondaryText
                glyph: tool.glyph
                size: tool.text.length > 0 ? 14 : 15
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                objectName: tool.objectName + "-label"
                text: tool.text
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.secondaryText,
                        "size": 12
                    })
                visible: tool.text.length > 0
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.accent
                height: 16
                objectName: "desktop-catalog-filter-badge"
                radius: 8
                visible: tool.badge.length > 0
                width: Math.max(16, badgeText.implicitWidth + 8)

                StyledText {
                    id: badgeText

                    anchors.centerIn: parent
                    text: tool.badge
                    textStyle: DesktopTokens.style({
                            "color": "white",
                            "size": 11,
                            "weight": 600
                        })
                }
            }
        }
    }
    DesktopToolTip {
        text: tool.tooltip
        visible: tool.hovered && tool.tooltip.length > 0
    }
}
