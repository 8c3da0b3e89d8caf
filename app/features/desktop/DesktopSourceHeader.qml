import QtQuick
import Oxlen

// The head of a source's page: its tile, name and summary, a status badge (grey while loading,
// green when healthy, red for a problem) and the actions below.
Item {
    id: header

    property list<Item> actions
    readonly property color badgeColor: header.loading ? DesktopTokens.hintText : header.healthy ? DesktopTokens.success : DesktopTokens.error
    // The source has no problem.
    property bool healthy: true
    // The source is refreshing.
    property bool loading: false
    property string name
    property string statusLabel
    property string summary

    implicitHeight: 16 + firstLine.height + (header.actions.length > 0 ? 6 + actionRow.height : 0) + 16
    implicitWidth: 400

    onActionsChanged: {
        for (let i = 0; i < header.actions.length; ++i)
            header.actions[i].parent = actionRow;
    }

    Item {
        id: firstLine

        height: Math.max(tile.height, texts.implicitHeight, badge.height)
        width: parent.width - 32
        x: 16
        y: 16

        Rectangle {
            id: tile

            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.selectedFill
            height: 40
            radius: 8
            width: 40

            Icon {
                anchors.centerIn: parent
                color: DesktopTokens.accent
                glyph: Icons.playlist
                size: 20
            }
        }
        Column {
            id: texts

            anchors.left: tile.right
            anchors.leftMargin: 14
            anchors.right: badge.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                objectName: "desktop-source-header-name"
                text: header.name
                textStyle: DesktopTokens.style({
                        "size": 14,
                        "weight": 500
                    })
                width: parent.width
            }
            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 2
                text: header.summary
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.mutedText,
                        "size": 11
                    })
                width: parent.width
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            id: badge

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            border.color: header.badgeColor
            border.width: 0.6
            color: "transparent"
            height: badgeText.implicitHeight + 4
            objectName: "desktop-source-header-badge"
            radius: 4
            width: badgeText.implicitWidth + 14

            StyledText {
                id: badgeText

                anchors.centerIn: parent
                objectName: "desktop-source-header-status"
                text: header.healthy || header.loading ? "● " + header.statusLabel : header.statusLabel
                textStyle: DesktopTokens.style({
                        "color": header.badgeColor,
                        "size": 11
                    })
            }
        }
    }
    Flow {
        id: actionRow

        spacing: 8
        visible: header.actions.length > 0
        width: firstLine.width - tile.width - 14
        x: firstLine.x + tile.width + 14
        y: firstLine.y + firstLine.height + 6
    }
}
