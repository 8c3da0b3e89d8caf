import QtQuick
import Oxlen
import QtQuick.Templates as T

// One segment of a segmented button.
T.AbstractButton {
    id: control

    property bool first: false
    property bool last: false
    property bool single: false
    property segmentedStyle segmentStyle
    property bool selected: false

    readonly property color fill: control.selected && control.enabled ? control.segmentStyle.selectedBackground : control.segmentStyle.background

    focusPolicy: Qt.StrongFocus
    implicitHeight: control.segmentStyle.minHeight
    implicitWidth: Math.max(control.segmentStyle.minWidth, control.implicitContentWidth + 40)

    background: Item {
        Rectangle {
            anchors.fill: parent
            color: control.fill
            radius: control.first || control.last ? control.segmentStyle.radius : 0
        }
        // The inner side of an end segment is square.
        Rectangle {
            color: control.fill
            height: parent.height
            visible: (control.first || control.last) && !control.single
            width: control.segmentStyle.radius
            x: control.first ? parent.width - width : 0
        }
        Rectangle {
            anchors.fill: parent
            color: control.selected ? control.segmentStyle.selectedOverlay : control.segmentStyle.overlay
            opacity: !control.enabled ? 0 : control.down || control.visualFocus ? control.segmentStyle.pressedOpacity : control.hovered ? control.segmentStyle.hoverOpacity : 0
            radius: control.first || control.last ? control.segmentStyle.radius : 0
        }
        Rectangle {
            color: control.segmentStyle.border
            height: parent.height
            visible: !control.first
            width: control.segmentStyle.borderWidth
        }
    }
    contentItem: StyledText {
        color: !control.enabled ? control.segmentStyle.disabledForeground : control.selected ? control.segmentStyle.selectedForeground : control.segmentStyle.foreground
        horizontalAlignment: Text.AlignHCenter
        text: control.text
        textStyle: control.segmentStyle.text
        verticalAlignment: Text.AlignVCenter
    }

    Keys.onEnterPressed: control.clicked()
    Keys.onReturnPressed: control.clicked()
}
