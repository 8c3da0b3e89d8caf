import QtQuick
import Oxlen

// Wraps the application content and draws the keyboard focus ring above it: the focused
// control's box grown by 3 px, a ring of 3 px in the primary colour with corners of 14 and a
// soft glow, gliding to the next control over 140 ms.
Item {
    id: root

    default property alias content: holder.data
    property Theme theme: AppTheme.current

    Item {
        id: holder

        anchors.fill: parent
    }
    FocusRingTracker {
        id: tracker

        layer: root

        onRingChanged: {
            if (!tracker.ringVisible) {
                ring.visible = false;
                return;
            }
            ring.glide = ring.visible && !UiSettings.motionReduced;
            ring.x = tracker.ringRect.x - 3;
            ring.y = tracker.ringRect.y - 3;
            ring.width = tracker.ringRect.width + 6;
            ring.height = tracker.ringRect.height + 6;
            ring.visible = true;
        }
    }
    Item {
        id: ring

        property bool glide: false

        objectName: "focusRing"
        visible: false
        z: 1000

        Behavior on height {
            enabled: ring.glide

            NumberAnimation {
                duration: 140
                easing.type: Easing.OutCubic
            }
        }
        Behavior on width {
            enabled: ring.glide

            NumberAnimation {
                duration: 140
                easing.type: Easing.OutCubic
            }
        }
        Behavior on x {
            enabled: ring.glide

            NumberAnimation {
                duration: 140
                easing.type: Easing.OutCubic
            }
        }
        Behavior on y {
            enabled: ring.glide

            NumberAnimation {
                duration: 140
                easing.type: Easing.OutCubic
            }
        }

        SoftShape {
            color: Qt.alpha(root.theme.colors.primary, 0.5)
            cornerRadius: 14
            height: ring.height + 2 * outset
            sigma: 8
            strokeWidth: 6
            width: ring.width + 2 * outset
            x: -outset
            y: -outset
        }
        Rectangle {
            anchors.fill: parent
            border.color: root.theme.colors.primary
            border.width: 3
            color: "transparent"
            radius: 14
        }
    }
}
