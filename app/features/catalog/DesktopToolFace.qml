import QtQuick
import Oxlen

// The face of a toolbar control: a 34 px box (at most 220 wide) with a leading icon, a one-line
// label, a badge and a trailing icon, each only when given. Active: the accent's border, tint
// and label colour.
Rectangle {
    id: face

    property bool active: false
    property string badge
    // Hovered (its pressable's).
    property bool hovered: false
    property string icon
    property string label
    // Put on the label as its objectName.
    property string labelKey
    property string trailingIcon

    border.color: face.active ? DesktopTokens.accent : DesktopTokens.quietBorder
    border.width: 1
    color: face.active ? Qt.alpha(DesktopTokens.accent, 0.14) : face.hovered ? DesktopTokens.hoverFill : DesktopTokens.fieldFill
    implicitHeight: 34
    implicitWidth: Math.min(220, row.implicitWidth + 22)
    radius: 6

    Row {
        id: row

        anchors.left: parent.left
        anchors.leftMargin: 11
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        width: Math.min(implicitWidth, face.width - 22)

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            color: face.active ? DesktopTokens.accentText : DesktopTokens.secondaryText
            glyph: face.icon
            size: 14
            visible: face.icon !== ""
        }
        Item {
            height: 1
            visible: face.icon !== "" && face.label !== ""
            width: 7
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: face.labelKey
            text: face.label
            textStyle: DesktopTokens.style({
                    "color": face.active ? DesktopTokens.accentText : DesktopTokens.secondaryText,
                    "size": 12
                })
            visible: face.label !== ""
            width: Math.min(implicitWidth, 220 - 22 - (face.icon !== "" ? 21 : 0) - (face.badge !== "" ? badge.width : 0) - (face.trailingIcon !== "" ? 19 : 0))
        }
        // Made only while there is a badge: most faces never show one.
        Loader {
            id: badge

            active: face.badge !== ""
            anchors.verticalCenter: parent.verticalCenter
            visible: badge.active

            // qmllint disable unqualified
            sourceComponent: Item {
                implicitHeight: 16
                implicitWidth: 7 + pill.width

                Rectangle {
                    id: pill

                    color: DesktopTokens.accent
                    height: 16
                    objectName: "desktop-catalog-filter-badge"
                    radius: 8
                    width: Math.max(16, badgeText.implicitWidth + 8)
                    x: 7

                    StyledText {
                        id: badgeText

                        anchors.centerIn: parent
                        text: face.badge
                        textStyle: DesktopTokens.style({
                                "color": "white",
                                "size": 11,
                                "weight": 600
                            })
                    }
                }
            }
            // qmllint enable unqualified
        }
        Item {
            height: 1
            visible: face.trailingIcon !== ""
            width: 5
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            color: face.active ? DesktopTokens.accentText : DesktopTokens.secondaryText
            glyph: face.trailingIcon
            size: 14
            visible: face.trailingIcon !== ""
        }
    }
}
