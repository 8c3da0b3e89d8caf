import QtQuick
import Oxlen
import QtQuick.Templates as T

// A modal sheet from the bottom of the window: top corners of 28 and a drag handle.
T.Popup {
    id: control

    readonly property bool animated: !UiSettings.motionReduced
    readonly property surfaceStyle sheetStyle: control.theme.bottomSheet
    property Theme theme: AppTheme.current

    bottomPadding: 24
    height: Math.min(control.implicitHeight, control.parent ? control.parent.height * 0.9 : control.implicitHeight)
    implicitHeight: control.implicitContentHeight + control.topPadding + control.bottomPadding
    leftPadding: 24
    modal: true
    parent: T.Overlay.overlay
    rightPadding: 24
    topPadding: 36
    width: control.parent ? Math.min(control.parent.width, 640) : 640
    x: control.parent ? (control.parent.width - control.width) / 2 : 0
    y: control.parent ? control.parent.height - control.height : 0

    // qmllint disable unqualified
    T.Overlay.modal: Rectangle {
        color: control.sheetStyle.barrier
    }
    // qmllint enable unqualified
    background: Item {
        Rectangle {
            anchors.fill: parent
            color: control.sheetStyle.background
            radius: control.sheetStyle.radius
        }
        // The bottom corners are square.
        Rectangle {
            anchors.bottom: parent.bottom
            color: control.sheetStyle.background
            height: control.sheetStyle.radius
            width: parent.width
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            color: control.sheetStyle.handle
            height: 4
            radius: 2
            width: 32
            y: 12
        }
    }
    enter: Transition {
        NumberAnimation {
            duration: control.animated ? 250 : 0
            easing.type: Easing.OutCubic
            from: control.parent ? control.parent.height : 0
            property: "y"
            to: control.parent ? control.parent.height - control.height : 0
        }
    }
    exit: Transition {
        NumberAnimation {
            duration: control.animated ? 200 : 0
            easing.type: Easing.InCubic
            property: "y"
            to: control.parent ? control.parent.height : 0
        }
    }
}
