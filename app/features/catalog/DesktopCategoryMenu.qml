import QtQuick
import QtQuick.Templates as T
import Oxlen

// The menu of DesktopMoreCategories: a search field that takes the focus, then the categories
// whose label matches what is typed ("All" first while nothing is), each with its count when
// counts are given. 260 wide, at most 380 high, its right edge at its anchor's, 6 px below it.
T.Popup {
    id: menu

    required property Item anchorItem
    property var counts: null
    required property var groups
    property bool includeAll: false
    property var labels: []
    // Set when an entry was chosen (reset at every open).
    property bool picked: false
    property var pickedGroup: null
    property var selectedGroup: null
    required property AppTexts texts
    property int totalCount: 0

    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    dim: false
    focus: true
    height: Math.min(380, 44 + 1 + Math.max(list.contentHeight, 44) + 8)
    modal: true
    objectName: "desktop-catalog-menu"
    padding: 0
    parent: T.Overlay.overlay
    width: 260

    background: Rectangle {
        border.color: DesktopTokens.cardBorder
        border.width: 1
        color: DesktopTokens.menuFill
        radius: 9
    }
    Item {
        anchors.fill: parent

        CategoryMenuModel {
            id: entries

            allLabel: menu.texts.filterAll
            counts: menu.counts
            groups: menu.groups
            includeAll: menu.includeAll
            labels: menu.labels
            query: search.text
            selected: menu.selectedGroup === undefined ? null : menu.selectedGroup
            totalCount: menu.totalCount
        }
        Item {
            id: head

            height: 44
            width: parent.width

            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.hintText
                glyph: Icons.search
                size: 15
            }
            TextInput {
                id: search

                anchors.left: parent.left
                anchors.leftMargin: 34
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                clip: true
                color: DesktopTokens.text
                focus: true
                font.pixelSize: 13
                objectName: "desktop-catalog-menu-search"
                selectByMouse: true

                StyledText {
                    color: DesktopTokens.hintText
                    text: menu.texts.categorySearch
                    textStyle: DesktopTokens.style({
                            "size": 13
                        })
                    visible: search.text === ""
                }
            }
        }
        Rectangle {
            anchors.top: head.bottom
            color: DesktopTokens.quietBorder
            height: 1
            width: parent.width
        }
        StyledText {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: head.bottom
            anchors.topMargin: 14
            color: DesktopTokens.hintText
            objectName: "desktop-catalog-menu-empty"
            text: menu.texts.categoryNoMatch
            textStyle: DesktopTokens.style({
                    "size": 12
                })
            visible: entries.entries.length === 0
        }
        ListView {
            id: list

            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: head.bottom
            anchors.topMargin: 5
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: entries.entries

            // Qt 6.4's qmllint does not see a delegate's enclosing ids.
            // qmllint disable unqualified
            delegate: DesktopPressable {
                id: row

                required property var modelData

                height: 34
                label: row.modelData.accessibleLabel
                objectName: "desktop-catalog-menu-" + row.modelData.key
                selected: row.modelData.selected
                width: ListView.view.width

                onTapped: {
                    menu.picked = true;
                    menu.pickedGroup = row.modelData.group === undefined ? null : row.modelData.group;
                    menu.close();
                }

                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    color: row.hovered ? DesktopTokens.hoverFill : "transparent"
                    radius: 6
                }
                StyledText {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.right: count.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: row.modelData.label
                    textStyle: DesktopTokens.style({
                            "color": row.selected ? DesktopTokens.accentText : DesktopTokens.text,
                            "size": 12
                        })
                }
                StyledText {
                    id: count

                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "desktop-category-menu-count"
                    text: row.modelData.count
                    textStyle: DesktopTokens.style({
                            "color": DesktopTokens.hintText,
                            "size": 11
                        })
                }
            }
            // qmllint enable unqualified
        }
    }
    // The barrier: clear, and a press on it closes the menu.
    // qmllint disable unqualified
    T.Overlay.modal: Item {
        Accessible.name: menu.texts.categoryMenuDismiss
    }
    // qmllint enable unqualified
    enter: null
    exit: null

    onAboutToShow: {
        menu.picked = false;
        menu.pickedGroup = null;
        search.text = "";
        const corner = menu.anchorItem.mapToItem(menu.parent, menu.anchorItem.width, menu.anchorItem.height);
        menu.x = corner.x - menu.width;
        menu.y = corner.y + 6;
        search.forceActiveFocus();
    }
}
