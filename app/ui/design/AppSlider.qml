import QtQuick
import Oxlen
import QtQuick.Templates as T

// A slider: a 3 px track and a thumb of radius 6 in the brand colour, with an overlay of radius
// 24 while it is hovered, focused or dragged.
T.Slider {
    id: control

    readonly property sliderStyle sliderStyle: control.theme.slider
    property Theme theme: AppTheme.current

    focusPolicy: Qt.StrongFocus
    implicitHeight: 48
    implicitWidth: 240
    leftPadding: control.sliderStyle.thumbRadius
    rightPadding: control.sliderStyle.thumbRadius

    background: Item {
        x: control.leftPadding
        width: control.availableWidth
        height: control.height

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            color: control.enabled ? control.sliderStyle.inactiveTrack : control.sliderStyle.disabledTrack
            height: control.sliderStyle.trackHeight
            radius: height / 2
            width: parent.width
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            color: control.enabled ? control.sliderStyle.activeTrack : control.sliderStyle.disabled
            height: control.sliderStyle.trackHeight
            radius: height / 2
            width: control.visualPosition * parent.width
        }
    }
    handle: Item {
        height: 2 * control.sliderStyle.thumbRadius
        width: 2 * control.sliderStyle.thumbRadius
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        y: (control.height - height) / 2

        Rectangle {
            anchors.centerIn: parent
            color: control.sliderStyle.overlay
            height: 2 * control.sliderStyle.overlayRadius
            radius: control.sliderStyle.overlayRadius
            visible: control.enabled && (control.pressed || control.hovered || control.visualFocus)
            width: 2 * control.sliderStyle.overlayRadius
        }
        Rectangle {
            anchors.fill: parent
            color: control.enabled ? control.sliderStyle.thumb : control.sliderStyle.disabled
            radius: width / 2
        }
    }
}
