import QtQuick
import QtQuick.Templates as T
import Oxlen

// The menu of a continue-watching entry, on the window's overlay with its top-left corner at the
// pointer: Resume when the anchor offers it, and the removal from Continue Watching. The removal
// runs in `feedback`, which outlives the anchor, so its toast with Undo stays when the anchor
// goes with the entry.
T.Popup {
    id: menu

    // Where the removal runs and shows its feedback; once it is gone a removal does nothing.
    property ContinueRemoval feedback: null
    // The entry (a MediaItemPtr).
    property var item: null
    // A function taking nothing: the Resume entry; null: no Resume entry.
    property var playAction: null
    required property AppTexts texts

    // Opens at a point of `anchor`.
    function showAt(anchor: Item, x: real, y: real) {
        const at = anchor.mapToItem(menu.parent, x, y);
        menu.x = at.x;
        menu.y = at.y;
        menu.open();
    }

    height: entries.count * 36 + 8
    margins: 0
    objectName: "desktop-continue-menu"
    padding: 4
    parent: T.Overlay.overlay
    width: 240

    background: Rectangle {
        border.color: "#303139"
        border.width: 1
        color: "#202126"
        radius: 7
    }

    // Qt 6.4's qmllint does not see a delegate's enclosing ids.
    // qmllint disable unqualified
    Column {
        anchors.fill: parent

        Repeater {
            id: entries

            model: menu.playAction ? [
                {
                    "key": "resume",
                    "label": menu.texts.actionResume
                },
                {
                    "key": "remove",
                    "label": menu.texts.continueRemove
                }
            ] : [
                {
                    "key": "remove",
                    "label": menu.texts.continueRemove
                }
            ]

            delegate: DesktopPressable {
                id: entry

                required property var modelData

                height: 36
                label: entry.modelData.label
                objectName: "desktop-continue-menu-" + entry.modelData.key
                width: menu.availableWidth

                onTapped: {
                    const play = menu.playAction;
                    const feedback = menu.feedback;
                    const item = menu.item;
                    menu.close();
                    if (entry.modelData.key === "resume") {
                        if (play)
                            play();
                    } else if (feedback) {
                        feedback.removeEntry(item);
                    }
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
