import QtQuick
import Oxlen
import QtQuick.Templates as T

// The frame of the desktop dialogs: a card over the barrier (CC08090C), in the window, at most
// 420 wide and at least 24 from its edges. The title, the content, then the actions in a row
// aligned to the end that wraps. The focus stays inside while it is open; Escape (also held) and
// a click on the barrier close it. Bound to a request, it closes once the request is answered and
// dismisses it when closed any other way; the request is let go with the frame.
T.Popup {
    id: frame

    // The buttons, in their order.
    property list<Item> actions
    default property alias content: body.data
    // Made for one opening: it goes once closed.
    property bool destroyOnClose: false
    property DesktopDialogRequest request: null
    readonly property Theme theme: DesktopTheme.form(AppTheme.current)
    property string title

    function layoutActions() {
        const gap = 10;
        const lineGap = 8;
        const width = actionArea.width;
        let lines = [];
        let line = [];
        let lineWidth = 0;
        for (let i = 0; i < frame.actions.length; ++i) {
            const item = frame.actions[i];
            item.parent = actionArea;
            const w = item.implicitWidth;
            if (line.length > 0 && lineWidth + gap + w > width) {
                lines.push({
                        "items": line,
                        "width": lineWidth
                    });
                line = [];
                lineWidth = 0;
            }
            lineWidth += (line.length > 0 ? gap : 0) + w;
            line.push(item);
        }
        if (line.length > 0)
            lines.push({
                    "items": line,
                    "width": lineWidth
                });
        let y = 0;
        for (const l of lines) {
            let x = width - l.width;
            let height = 0;
            for (const item of l.items) {
                item.width = item.implicitWidth;
                item.x = x;
                item.y = y;
                x += item.implicitWidth + gap;
                height = Math.max(height, item.implicitHeight);
            }
            y += height + lineGap;
        }
        actionArea.implicitHeight = Math.max(0, y - lineGap);
    }

    // Scrolls a control that the keyboard focus reached into view (not at opening: the top of a
    // long content shows first).
    function reveal(item: Item) {
        if (!frame.opened || !item)
            return;
        let inside = item;
        while (inside && inside !== scroller.contentItem)
            inside = inside.parent;
        if (!inside)
            return;
        const box = item.mapToItem(scroller.contentItem, 0, 0, item.width, item.height);
        if (box.y < scroller.contentY)
            scroller.contentY = Math.max(0, box.y - 8);
        else if (box.y + box.height > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height, box.y + box.height - scroller.height + 8);
    }

    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    focus: true
    height: Math.min(frame.implicitHeight, frame.parent ? frame.parent.height - 48 : frame.implicitHeight)
    implicitHeight: scroller.contentHeight
    modal: true
    padding: 0
    parent: T.Overlay.overlay
    width: Math.min(420, frame.parent ? frame.parent.width - 48 : 420)
    x: frame.parent ? Math.round((frame.parent.width - frame.width) / 2) : 0
    y: frame.parent ? Math.round((frame.parent.height - frame.height) / 2) : 0

    // qmllint disable unqualified
    T.Overlay.modal: Rectangle {
        color: DesktopTokens.barrier
    }
    // qmllint enable unqualified
    background: Rectangle {
        border.color: "#34353e"
        border.width: 1
        color: DesktopTokens.dialogFill
        radius: 12
    }
    Flickable {
        id: scroller

        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: column.implicitHeight + 36
        contentWidth: width

        // The frame's own node: skipped by Tab, it takes the focus at opening and holds it while
        // no control inside asks for it, so Escape works at once.
        FocusScope {
            id: own

            activeFocusOnTab: false
            focus: true
            height: column.implicitHeight
            width: scroller.width - 44
            x: 22
            y: 20

            Column {
                id: column

                width: parent.width

                StyledText {
                    Accessible.name: frame.title
                    Accessible.role: Accessible.Heading
                    objectName: "desktop-dialog-title"
                    text: frame.title
                    textStyle: DesktopTokens.style({
                            "size": 16,
                            "weight": 600
                        })
                    width: parent.width
                    wrapMode: Text.Wrap
                }
                Item {
                    height: 10
                    width: 1
                }
                Column {
                    id: body

                    width: parent.width
                }
                Item {
                    height: 18
                    width: 1
                }
                Item {
                    id: actionArea

                    height: actionArea.implicitHeight
                    width: parent.width

                    onWidthChanged: frame.layoutActions()
                }
            }
        }
    }
    enter: Transition {
        NumberAnimation {
            duration: UiSettings.motionReduced ? 0 : 150
            easing.type: Easing.OutCubic
            from: 0
            property: "opacity"
            to: 1
        }
    }
    exit: Transition {
        NumberAnimation {
            duration: UiSettings.motionReduced ? 0 : 150
            easing.type: Easing.OutCubic
            from: 1
            property: "opacity"
            to: 0
        }
    }

    Component.onCompleted: frame.layoutActions()
    // The request goes only with its view, so that nothing shown reads a request that is gone.
    Component.onDestruction: {
        if (frame.request)
            frame.request.release();
    }
    onActionsChanged: frame.layoutActions()
    onClosed: {
        if (frame.request)
            frame.request.dismiss();
        if (frame.destroyOnClose)
            frame.destroy();
    }

    Connections {
        function onActiveFocusItemChanged() {
            frame.reveal(scroller.Window.activeFocusItem);
        }

        target: scroller.Window
    }
    Connections {
        function onFinishedChanged() {
            if (frame.request.finished)
                frame.close();
        }

        enabled: frame.request !== null
        target: frame.request
    }
}
