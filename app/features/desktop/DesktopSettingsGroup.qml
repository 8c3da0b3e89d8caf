import QtQuick
import Oxlen

// A titled card of rows: the title in small grey capitals of the UI language above the card; the
// rows stacked in it with a 1 px divider between two of them.
Column {
    id: group

    // The rows, in order (shown ones only count for the dividers): its own, or its section's.
    default property list<Item> rows
    property DesktopSettingsSection section: null
    readonly property var shownRows: group.section ? group.section.rows : group.rows
    property AppTexts texts: null
    property string title

    function adopt() {
        for (let i = 0; i < group.shownRows.length; ++i) {
            const row = group.shownRows[i];
            row.parent = stack;
            row.width = Qt.binding(() => stack.width);
        }
    }
    // The y of each divider: below every shown row but the last.
    function dividers(): list<real> {
        let shown = [];
        for (let i = 0; i < group.shownRows.length; ++i) {
            const row = group.shownRows[i];
            if (row.visible)
                shown.push(row.y + row.height);
        }
        shown.pop();
        return shown;
    }

    spacing: 9

    Component.onCompleted: group.adopt()
    onShownRowsChanged: group.adopt()

    StyledText {
        Accessible.name: group.title
        Accessible.role: Accessible.Heading
        objectName: "desktop-settings-group-title"
        text: DesktopFormat.upperForLocale(group.title, group.texts ? group.texts.language : "en")
        textStyle: DesktopTokens.style({
                "color": DesktopTokens.hintText,
                "letterSpacing": 1.4,
                "size": 11,
                "weight": 500
            })
        visible: group.title !== ""
        width: parent.width
    }
    Rectangle {
        border.color: DesktopTokens.quietBorder
        border.width: 1
        clip: true
        color: DesktopTokens.groupFill
        height: stack.height
        radius: 9
        width: parent.width

        Column {
            id: stack

            spacing: 1
            width: parent.width
        }
        Repeater {
            model: group.dividers()

            delegate: Rectangle {
                required property real modelData

                color: DesktopTokens.quietBorder
                height: 1
                width: parent ? parent.width : 0
                y: modelData
            }
        }
    }
}
