import QtQuick
import Oxlen

// A loading placeholder. It moves with the one shared shimmer while motion is allowed and it is
// shown; otherwise it is a still box in surfaceContainerLow.
Rectangle {
    id: root

    property real cornerRadius: 8
    readonly property color highlight: root.theme.colors.surfaceContainer
    readonly property color low: root.theme.colors.surfaceContainerLow
    readonly property bool moving: !UiSettings.motionReduced
    property Theme theme: AppTheme.current

    color: root.low
    radius: root.cornerRadius

    ShimmerHold {
        active: root.moving && root.visible
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        visible: root.moving

        gradient: Gradient {
            orientation: Gradient.Horizontal

            GradientStop {
                color: root.low
                position: Math.max(0, Math.min(1, SharedShimmer.position - 0.3))
            }
            GradientStop {
                color: root.highlight
                position: Math.max(0, Math.min(1, SharedShimmer.position))
            }
            GradientStop {
                color: root.low
                position: Math.max(0, Math.min(1, SharedShimmer.position + 0.3))
            }
        }
    }
}
