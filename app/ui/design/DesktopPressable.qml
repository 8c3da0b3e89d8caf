import QtQuick
import Oxlen

// The pressable area of the desktop pages: the pointer cursor and the hover state while enabled,
// Enter and Space, a secondary click; one button for accessibility.
PressableArea {
    id: root

    property string label
    property bool selected: false

    Accessible.focusable: true
    Accessible.name: root.label
    Accessible.role: Accessible.Button
    Accessible.selectable: true
    Accessible.selected: root.selected

    Accessible.onPressAction: {
        if (root.enabled)
            root.tapped();
    }
}
