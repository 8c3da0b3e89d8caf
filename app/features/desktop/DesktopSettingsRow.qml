import QtQuick
import Oxlen

// A settings row: the title over a second line (the subtitle, else the value), then the trailing
// view, or a chevron when it opens something. With an action it reacts to a click, Enter and
// Space while enabled (a disabled one shows muted and is skipped by the keyboard); without one
// it is inert. Destructive rows are red whatever their state.
Item {
    id: row

    // The row's action (a function), or null for an inert row.
    property var action: null
    property bool destructive: false
    readonly property string secondLine: row.subtitle !== "" ? row.subtitle : row.value
    property bool showChevron: false
    property string subtitle
    readonly property bool tappable: typeof row.action === "function"
    property string title
    property Item trailing: null
    property string value

    implicitHeight: Math.max(48, texts.implicitHeight + 20)
    implicitWidth: 32 + texts.implicitWidth + (trailingSlot.width > 0 ? 14 + trailingSlot.width : 0)

    onTrailingChanged: {
        if (row.trailing)
            row.trailing.parent = trailingSlot;
    }

    DesktopPressable {
        id: press

        Accessible.ignored: !row.tappable
        anchors.fill: parent
        enabled: row.tappable
        label: row.title
        objectName: "desktop-settings-row-press"

        onTapped: {
            const run = row.action;
            run();
        }

        Rectangle {
            anchors.fill: parent
            color: press.hovered ? DesktopTokens.hoverFill : "transparent"
        }
    }
    Column {
        id: texts

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: trailingSlot.left
        anchors.rightMargin: trailingSlot.width > 0 ? 14 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        StyledText {
            color: row.destructive ? DesktopTokens.error : row.enabled ? DesktopTokens.text : DesktopTokens.hintText
            objectName: "desktop-settings-row-title"
            text: row.title
            textStyle: DesktopTokens.style({
                    "size": 13
                })
            width: parent.width
            wrapMode: Text.Wrap
        }
        StyledText {
            color: row.destructive ? Qt.alpha(DesktopTokens.error, 0.8) : row.enabled ? DesktopTokens.mutedText : DesktopTokens.hintText
            objectName: "desktop-settings-row-second"
            text: row.secondLine
            textStyle: DesktopTokens.style({
                    "size": 11
                })
            visible: row.secondLine !== ""
            width: parent.width
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: trailingSlot

        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        height: row.trailing ? row.trailing.implicitHeight : chevron.height
        width: row.trailing ? row.trailing.implicitWidth : chevron.visible ? chevron.width : 0

        Icon {
            id: chevron

            color: DesktopTokens.hintText
            glyph: Icons.chevronRight
            objectName: "desktop-settings-row-chevron"
            size: 16
            visible: !row.trailing && row.showChevron && row.tappable
        }
    }
}
