import QtQuick
import Oxlen

// A modal sheet of mutually exclusive choices with a drag handle: the bold title, the subtitle
// when given, then the rows in their order. A tapped row closes the sheet and tells its value;
// `closedWith` tells the value, or "" when the sheet was dismissed.
BottomSheet {
    id: sheet

    // Maps of "label", "subtitle", "value", "selected".
    property var options: []
    property string subtitle: ""
    property string title
    property string picked: ""

    signal closedWith(string value)

    focus: true
    // Only the height the rows need.
    implicitHeight: column.implicitHeight + sheet.topPadding + sheet.bottomPadding
    objectName: "option-sheet"

    onClosed: {
        const value = sheet.picked;
        sheet.picked = "";
        sheet.closedWith(value);
    }
    // The rows' height may settle while the sheet slides in: it ends at the bottom edge.
    onHeightChanged: {
        if (sheet.opened && sheet.parent)
            sheet.y = sheet.parent.height - sheet.height;
    }
    onOpened: {
        sheet.picked = "";
        if (sheet.parent)
            sheet.y = sheet.parent.height - sheet.height;
        rows.forceActiveFocus();
    }

    Flickable {
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: column.implicitHeight

        Column {
            id: column

            spacing: 4
            width: parent.width

            StyledText {
                objectName: "option-sheet-title"
                text: sheet.title
                textStyle: DesktopTokens.style({
                        "size": 18,
                        "weight": 700
                    })
                width: parent.width
            }
            StyledText {
                text: sheet.subtitle
                textStyle: DesktopTokens.style({
                        "size": 13,
                        "color": DesktopTokens.mutedText
                    })
                visible: sheet.subtitle !== ""
                width: parent.width
            }
            Item {
                height: 8
                width: 1
            }
            FocusScope {
                id: rows

                height: rowColumn.implicitHeight
                width: parent.width

                Column {
                    id: rowColumn

                    width: parent.width

                    Repeater {
                        model: sheet.options

                        // qmllint disable unqualified
                        delegate: OptionSheetRow {
                            required property var modelData

                            focus: modelData.selected
                            label: modelData.label
                            selected: modelData.selected
                            subtitle: modelData.subtitle
                            value: modelData.value
                            width: rowColumn.width

                            onClicked: {
                                sheet.picked = value;
                                sheet.close();
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }
}
