import QtQuick
import QtQuick.Templates as T
import Oxlen

// The context menu of a media item on a secondary click, at the pointer: Play or Resume, the My
// list entry, Details where the caller has them. Without a play action of the caller, Play is the
// desktop's one-click play.
Item {
    id: root

    // None: no menu.
    property DesktopItemMenuActions actions: null
    // A function taking nothing: details, or null for no Details entry.
    property var detailsAction: null
    required property var item
    property string listLabel
    // A function taking nothing; replaces the default toggle.
    property var listAction: null
    // A function taking nothing, or null for the default play.
    property var playAction: null

    signal menuOpenChanged(bool open)

    // Opens the menu at a point of this item (a pressable child reports its secondary click here).
    function openAt(x: real, y: real) {
        if (root.actions === null)
            return;
        root.menuOpenChanged(true);
        menu.entries = root.actions.entries(root.item, root.listLabel, root.detailsAction !== null);
        menu.x = x;
        menu.y = y;
        menu.open();
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: root.actions !== null

        onTapped: (point, button) => root.openAt(point.position.x, point.position.y)
    }
    T.Popup {
        id: menu

        property var entries: []

        height: menu.entries.length * 36 + 8
        objectName: "desktop-item-menu"
        padding: 4
        width: 200

        background: Rectangle {
            border.color: "#303139"
            border.width: 1
            color: "#202126"
            radius: 7
        }

        onClosed: root.menuOpenChanged(false)

        // Qt 6.4's qmllint does not see a delegate's enclosing ids.
        // qmllint disable unqualified
        Column {
            anchors.fill: parent

            Repeater {
                model: menu.entries

                DesktopPressable {
                    id: entry

                    required property var modelData

                    height: 36
                    label: entry.modelData.label
                    objectName: "desktop-item-menu-" + entry.modelData.action
                    width: menu.availableWidth

                    onTapped: {
                        menu.close();
                        const action = entry.modelData.action;
                        if (action === "play") {
                            if (root.playAction)
                                root.playAction();
                            else
                                root.actions.play(root.item);
                        } else if (action === "list") {
                            if (root.listAction)
                                root.listAction();
                            else
                                root.actions.toggleList(root.item);
                        } else if (root.detailsAction)
                            root.detailsAction();
                    }

                    Rectangle {
                        anchors.fill: parent
                        color: entry.hovered ? DesktopTokens.hoverFill : "transparent"
                        radius: 5
                    }
                    StyledText {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        color: "#e1e1e7"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: entry.modelData.label
                        textStyle: DesktopTokens.style({
                                "size": 12
                            })
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
