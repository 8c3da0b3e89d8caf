import QtQuick
import Oxlen

// The frame of the help and legal pages inside the desktop shell: the shell's background under
// the page's toolbar, a content column at most 720 wide at the top left that scrolls, and one
// selection area over all of it: a drag selects text from one block into the next, Ctrl+C copies
// what is selected (the blocks joined by blank lines), Ctrl+A selects everything.
Rectangle {
    id: page

    // Where a drag began and where it is: a block's index and a position in its text.
    property var anchorAt: null
    default property alias content: column.data
    property var focusAt: null

    // The bodies of the page's blocks, in order.
    function blocks(): list<Item> {
        let found = [];
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (!child.visible)
                    continue;
                if (child.objectName === "desktop-reading-text")
                    found.push(child);
                else
                    walk(child);
            }
        };
        walk(column);
        return found;
    }
    function copy() {
        const parts = [];
        for (const block of page.blocks()) {
            if (block.selectedText !== "")
                parts.push(block.selectedText.replace(/\u2029|\u2028/g, "\n"));
        }
        if (parts.length === 0)
            return;
        clipboard.text = parts.join("\n\n");
        clipboard.selectAll();
        clipboard.copy();
        clipboard.text = "";
    }
    // The block and text position under a point of the page; between blocks, the nearest end.
    function hit(x: real, y: real): var {
        const list = page.blocks();
        if (list.length === 0)
            return null;
        let at = 0;
        for (let i = 0; i < list.length; ++i) {
            if (list[i].mapToItem(page, 0, 0).y <= y)
                at = i;
        }
        const block = list[at];
        const local = block.mapFromItem(page, x, y);
        if (local.y > block.height)
            return {
                "block": at,
                "position": block.length
            };
        return {
            "block": at,
            "position": local.y < 0 ? 0 : block.positionAt(local.x, local.y)
        };
    }
    function select() {
        const list = page.blocks();
        if (!page.anchorAt || !page.focusAt)
            return;
        const forward = page.anchorAt.block < page.focusAt.block || (page.anchorAt.block === page.focusAt.block && page.anchorAt.position <= page.focusAt.position);
        const from = forward ? page.anchorAt : page.focusAt;
        const to = forward ? page.focusAt : page.anchorAt;
        for (let i = 0; i < list.length; ++i) {
            if (i < from.block || i > to.block)
                list[i].deselect();
            else
                list[i].select(i === from.block ? from.position : 0, i === to.block ? to.position : list[i].length);
        }
    }
    function selectAll() {
        const list = page.blocks();
        if (list.length === 0)
            return;
        page.anchorAt = {
            "block": 0,
            "position": 0
        };
        page.focusAt = {
            "block": list.length - 1,
            "position": list[list.length - 1].length
        };
        page.select();
    }

    color: DesktopTokens.pageBackground

    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy)) {
            page.copy();
            event.accepted = true;
        } else if (event.matches(StandardKey.SelectAll)) {
            page.selectAll();
            event.accepted = true;
        }
    }

    // The clipboard's way in.
    TextEdit {
        id: clipboard

        textFormat: TextEdit.PlainText
        visible: false
    }
    Flickable {
        id: scroller

        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: column.height + 48
        contentWidth: width
        interactive: !selecting.pressed
        objectName: "desktop-reading-scroller"

        Column {
            id: column

            objectName: "desktop-reading-column"
            spacing: 22
            width: Math.min(720, scroller.width - 56)
            x: 28
            y: 24

            // The children stretch to the column's width.
            onChildrenChanged: {
                for (let i = 0; i < column.children.length; ++i)
                    column.children[i].width = Qt.binding(() => column.width);
            }
        }
        // Over the blocks (which hold only text): a press begins a selection, a drag extends it.
        MouseArea {
            id: selecting

            cursorShape: Qt.IBeamCursor
            preventStealing: true
            height: Math.max(scroller.height, scroller.contentHeight)
            width: scroller.width

            onPositionChanged: mouse => {
                if (!selecting.pressed)
                    return;
                const at = selecting.mapToItem(page, mouse.x, mouse.y);
                page.focusAt = page.hit(at.x, at.y);
                page.select();
            }
            onPressed: mouse => {
                page.forceActiveFocus(Qt.MouseFocusReason);
                const at = selecting.mapToItem(page, mouse.x, mouse.y);
                page.anchorAt = page.hit(at.x, at.y);
                page.focusAt = page.anchorAt;
                page.select();
            }
        }
    }
}
