import QtQuick
import Oxlen
import QtQuick.Templates as T

// A switch: the brand track when on; off and enabled, the thumb and the outline are muted.
T.Switch {
    id: control

    readonly property switchStyle switchStyle: control.theme.switchStyle
    property Theme theme: AppTheme.current

    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(48, control.switchStyle.trackHeight)
    implicitWidth: control.switchStyle.trackWidth + (control.text !== "" ? control.implicitContentWidth + 12 - control.switchStyle.trackWidth - control.spacing : 0)
    spacing: 12

    contentItem: StyledText {
        leftPadding: control.switchStyle.trackWidth + control.spacing
        text: control.text
        textStyle: control.theme.text.bodyMedium
        verticalAlignment: Text.AlignVCenter
        visible: control.text !== ""
    }
    indicator: Rectangle {
        border.color: control.checked ? "transparent" : control.enabled ? control.switchStyle.offOutline : control.switchStyle.disabledOutline
        border.width: control.checked ? 0 : control.switchStyle.outlineWidth
        color: control.checked ? (control.enabled ? control.switchStyle.onTrack : control.switchStyle.disabledOnTrack) : (control.enabled ? control.switchStyle.offTrack : control.switchStyle.disabledOffTrack)
        height: control.switchStyle.trackHeight
        radius: height / 2
        width: control.switchStyle.trackWidth
        y: (control.height - height) / 2

        Rectangle {
            readonly property real size: control.checked || control.down ? control.switchStyle.onThumbSize : control.switchStyle.offThumbSize

            color: control.checked ? (control.enabled ? control.switchStyle.onThumb : control.switchStyle.disabledOnThumb) : (control.enabled ? control.switchStyle.offThumb : control.switchStyle.disabledOffThumb)
            height: size
            radius: size / 2
            width: size
            x: control.checked ? parent.width - width - (parent.height - height) / 2 : (parent.height - height) / 2
            y: (parent.height - height) / 2

            Behavior on x {
                enabled: !UiSettings.motionReduced

                NumberAnimation {
                    duration: 150
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    Keys.onEnterPressed: control.toggle()
    Keys.onReturnPressed: control.toggle()
}
