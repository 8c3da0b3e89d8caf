import QtQuick
import QtQuick.Templates as T
import Oxlen

// The groups that do not fit the category bar, as a popup list with their counts; reports only
// a changed choice. No animation.
T.Popup {
    id: popup

    // The groups from this index on.
    property int first: 0
    required property var groups
    property var selected: null
    required property AppTexts texts

    signal chosen(var key)

    focus: true
    height: Math.min((popup.groups.length - popup.first) * 34 + 16, 360)
    modal: false
    objectName: "desktop-more-categories"
    padding: 8
    width: 260

    background: Rectangle {
        border.color: DesktopTokens.cardBorder
        border.width: 1
        color: DesktopTokens.menuFill
        radius: 10
    }
    // Qt 6.4's qmllint does not see a delegate's enclosing ids.
    // qmllint disable unqualified
    ListView {
        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: Math.max(0, popup.groups.length - popup.first)

        delegate: DesktopPressable {
            id: row

            required property int index
            readonly property var modelData: popup.groups[popup.first + row.index]

            height: 34
            label: row.modelData.label
            objectName: "desktop-more-category"
            selected: row.modelData.key === popup.selected
            width: popup.availableWidth

            onTapped: {
                popup.close();
                if (row.modelData.key !== popup.selected)
                    popup.chosen(row.modelData.key);
            }

            Rectangle {
                anchors.fill: parent
                color: row.selected ? DesktopTokens.selectedFill : row.hovered ? DesktopTokens.hoverFill : "transparent"
                radius: 6
            }
            StyledText {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: count.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                color: row.selected ? DesktopTokens.accentText : DesktopTokens.text
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.modelData.label
                textStyle: DesktopTokens.style({
                        "size": 12
                    })
            }
            StyledText {
                id: count

                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.hintText
                text: row.modelData.count
                textStyle: DesktopTokens.style({
                        "size": 11
                    })
            }
        }
    }
    // qmllint enable unqualified
}
