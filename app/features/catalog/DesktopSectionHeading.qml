import QtQuick
import Oxlen

// A shelf's heading row: the title, an optional grey subtitle after it and an optional action text
// at the right end, all on one baseline, with 14 px below the row.
Item {
    id: heading

    property string actionLabel
    property string subtitle
    property string title

    signal action

    implicitHeight: row.height + 14
    implicitWidth: 320

    Item {
        id: row

        // Moves the title down (positive) or the action down (negative) so both share a baseline.
        readonly property real freeWidth: Math.max(0, width - (actionArea.visible ? actionArea.width + 12 : 0))
        readonly property real baselineShift: actionArea.visible ? 8 + actionText.baselineOffset - titleText.baselineOffset : 0

        height: Math.max(titleText.y + titleText.implicitHeight, actionArea.visible ? actionArea.y + actionArea.height : 0)
        width: parent.width

        StyledText {
            id: titleText

            Accessible.name: heading.title
            Accessible.role: Accessible.Heading
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-section-title"
            text: heading.title
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "size": 16,
                    "weight": 500
                })
            width: Math.min(implicitWidth, row.freeWidth * (heading.subtitle.length > 0 ? 0.5 : 1))
            x: 0
            y: Math.max(0, row.baselineShift)
        }
        StyledText {
            id: subtitleText

            anchors.baseline: titleText.baseline
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-section-subtitle"
            text: heading.subtitle
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.secondaryText,
                    "size": 11
                })
            visible: heading.subtitle.length > 0
            width: Math.max(0, row.freeWidth - titleText.width - 10)
            x: titleText.width + 10
        }
        Item {
            id: actionArea

            Accessible.name: heading.actionLabel
            Accessible.role: Accessible.Button
            anchors.right: parent.right
            height: actionText.implicitHeight + 16
            objectName: "desktop-section-action"
            visible: heading.actionLabel.length > 0
            width: actionText.implicitWidth
            y: Math.max(0, -row.baselineShift)

            StyledText {
                id: actionText

                text: heading.actionLabel
                textFormat: Text.PlainText
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.secondaryText,
                        "size": 12
                    })
                y: 8
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: heading.action()
            }
        }
    }
}
