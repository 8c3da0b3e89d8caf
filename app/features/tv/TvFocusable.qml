import QtQuick
import Oxlen

// A control driven by a remote, a game pad or the keyboard: focusable, activated by the select
// keys, with a second action on a long press or the context-menu key. It draws its own focus
// state, so the focus ring skips it.
OwnFocusIndicator {
    id: root

    property bool controlEnabled: true
    property bool hasLongPress: false
    property bool hasSelect: true
    property string semanticLabel
    property bool selected: false

    signal longPressed
    signal selectedAction

    function handle(event: KeyEvent, press: bool) {
        const action = machine.feed(event.key, press, event.isAutoRepeat, root.hasSelect, root.hasLongPress);
        if (action === TvSelectKeyMachine.Ignored)
            return;
        event.accepted = true;
        if (action === TvSelectKeyMachine.Select)
            root.selectedAction();
        else if (action === TvSelectKeyMachine.LongPress)
            root.longPressed();
    }

    Accessible.focusable: true
    Accessible.name: root.semanticLabel
    Accessible.role: root.hasSelect || !root.controlEnabled ? Accessible.Button : Accessible.NoRole
    Accessible.selectable: true
    Accessible.selected: root.selected
    activeFocusOnTab: true

    Keys.onPressed: event => root.handle(event, true)
    Keys.onReleased: event => root.handle(event, false)
    onActiveFocusChanged: {
        if (!root.activeFocus)
            machine.focusLost();
    }

    TvSelectKeyMachine {
        id: machine
    }
    TapHandler {
        onLongPressed: {
            if (root.hasLongPress)
                root.longPressed();
        }
        onTapped: {
            if (root.hasSelect)
                root.selectedAction();
        }
    }
}
