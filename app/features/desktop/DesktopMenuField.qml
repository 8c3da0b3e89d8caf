import QtQuick
import Oxlen
import QtQuick.Templates as T

// A field that chooses one of `options` ({ value, label } each) from a menu: the pill shows the
// label of the option whose value is `value` (nothing when none is); choosing an entry tells its
// value, also the current one's; a dismissed menu tells nothing.
Item {
    id: field

    // Shown as the tooltip.
    property string label
    property var options: []
    readonly property string shownText: {
        for (let i = 0; i < field.options.length; ++i) {
            if (field.options[i].value === field.value)
                return field.options[i].label;
        }
        return "";
    }
    property var value

    signal chosen(var value)

    implicitHeight: 48
    implicitWidth: pill.width

    DesktopPressable {
        id: press

        Accessible.description: field.shownText
        anchors.fill: parent
        label: field.label
        objectName: "desktop-menu-field"

        onTapped: menu.open()

        DesktopToolTip {
            text: field.label
            visible: press.hovered && field.label !== "" && !menu.visible
        }
    }
    Rectangle {
        id: pill

        anchors.verticalCenter: parent.verticalCenter
        border.color: DesktopTokens.quietBorder
        border.width: 1
        color: press.hovered ? Qt.lighter(DesktopTokens.fieldFill, 1.2) : DesktopTokens.fieldFill
        height: Math.max(shown.implicitHeight, arrow.height) + 14
        objectName: "desktop-menu-field-pill"
        radius: 6
        width: 11 + shown.implicitWidth + (shown.implicitWidth > 0 ? 7 : 0) + arrow.width + 11

        StyledText {
            id: shown

            anchors.verticalCenter: parent.verticalCenter
            objectName: "desktop-menu-field-text"
            text: field.shownText
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.text,
                    "size": 12
                })
            x: 11
        }
        Icon {
            id: arrow

            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.mutedText
            glyph: Icons.expandMore
            size: 15
            x: parent.width - 11 - width
        }
    }
    T.Popup {
        id: menu

        // The widest entry's own width (the entries themselves fill the menu).
        property real widest: 0

        // Up and Down move the focus between the entries.
        function move(step: int) {
            let entries = [];
            for (let i = 0; i < column.children.length; ++i) {
                if (column.children[i] instanceof DesktopPressable)
                    entries.push(column.children[i]);
            }
            let at = -1;
            for (let j = 0; j < entries.length; ++j) {
                if (entries[j].activeFocus)
                    at = j;
            }
            const next = Math.max(0, Math.min(entries.length - 1, at + step));
            if (entries.length > 0)
                entries[next].forceActiveFocus(Qt.TabFocusReason);
        }

        bottomPadding: 4
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        focus: true
        implicitHeight: column.implicitHeight + menu.topPadding + menu.bottomPadding
        margins: 8
        topPadding: 4
        width: Math.max(field.width, menu.widest + menu.leftPadding + menu.rightPadding)
        y: field.height

        background: Rectangle {
            border.color: "#393a43"
            border.width: 1
            color: "#1f2026"
            radius: 8
        }
        Column {
            id: column

            width: menu.availableWidth

            Keys.onDownPressed: menu.move(1)
            Keys.onUpPressed: menu.move(-1)

            Repeater {
                model: field.options

                // Qt 6.4's qmllint does not see a delegate's enclosing ids.
                // qmllint disable unqualified
                delegate: DesktopPressable {
                    id: entry

                    required property var modelData

                    focus: entry.selected
                    implicitHeight: 48
                    implicitWidth: 14 + entryText.implicitWidth + 12 + 16 + 14
                    label: modelData.label
                    objectName: "desktop-menu-" + modelData.value
                    selected: modelData.value === field.value
                    width: menu.availableWidth

                    Component.onCompleted: menu.widest = Math.max(menu.widest, entry.implicitWidth)
                    onImplicitWidthChanged: menu.widest = Math.max(menu.widest, entry.implicitWidth)
                    onTapped: {
                        menu.close();
                        field.chosen(modelData.value);
                    }

                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 4
                        anchors.rightMargin: 4
                        color: entry.hovered || entry.activeFocus ? DesktopTokens.hoverFill : "transparent"
                        radius: 5
                    }
                    StyledText {
                        id: entryText

                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: entry.label
                        textStyle: DesktopTokens.style({
                                "color": entry.selected ? DesktopTokens.accentText : DesktopTokens.secondaryText,
                                "size": 13
                            })
                        width: parent.width - 14 - 12 - 16 - 14
                        x: 14
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        color: DesktopTokens.accentText
                        glyph: Icons.check
                        size: 16
                        visible: entry.selected
                        x: parent.width - 14 - width
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
