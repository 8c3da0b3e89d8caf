import QtQuick
import QtQuick.Templates as T
import Oxlen

// My list and the saved lists with check marks, and "New list", at a point of the window; the
// choice goes to the flows, a dismissal does nothing.
T.Popup {
    id: picker

    property ListFlows flows: null

    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    focus: true
    height: Math.min((picker.flows ? picker.flows.pickerEntries.length : 0) * 36 + 12, 420)
    modal: false
    objectName: "desktop-list-picker"
    padding: 6
    visible: picker.flows !== null && picker.flows.pickerOpen
    width: 240

    background: Rectangle {
        border.color: DesktopTokens.cardBorder
        border.width: 1
        color: DesktopTokens.menuFill
        radius: 10
    }

    onClosed: {
        if (picker.flows && picker.flows.pickerOpen)
            picker.flows.dismissPicker();
    }

    // Qt 6.4's qmllint does not see a delegate's enclosing ids.
    // qmllint disable unqualified
    ListView {
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: picker.flows ? picker.flows.pickerEntries : []

        delegate: DesktopPressable {
            id: row

            required property var modelData

            height: 36
            label: row.modelData.label
            objectName: row.modelData.key
            selected: row.modelData.checked
            width: picker.availableWidth

            onTapped: picker.flows.choosePicked(row.modelData.value)

            Rectangle {
                anchors.fill: parent
                color: row.hovered ? DesktopTokens.hoverFill : "transparent"
                radius: 6
            }
            Icon {
                id: mark

                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                color: row.modelData.checked ? DesktopTokens.accent : DesktopTokens.hintText
                glyph: row.modelData.checkable ? (row.modelData.checked ? Icons.checkCircle : Icons.check) : Icons.add
                opacity: row.modelData.checkable && !row.modelData.checked ? 0.35 : 1
                size: 16
            }
            StyledText {
                anchors.left: mark.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.text
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.modelData.label
                textStyle: DesktopTokens.style({
                        "size": 12
                    })
            }
        }
    }
    // qmllint enable unqualified
}
