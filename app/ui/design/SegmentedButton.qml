import QtQuick
import Oxlen

// Segments side by side, one of them selected; `activated` tells a choice.
Item {
    id: root

    property int currentIndex: 0
    property list<string> options
    readonly property segmentedStyle segmentStyle: root.theme.segmented
    property Theme theme: AppTheme.current

    signal activated(int index)

    implicitHeight: root.segmentStyle.minHeight
    implicitWidth: segments.implicitWidth

    Row {
        id: segments

        Repeater {
            model: root.options

            // Qt 6.4's qmllint does not see a delegate's enclosing ids.
            // qmllint disable unqualified
            delegate: Segment {
                id: segment

                required property int index
                required property string modelData

                first: segment.index === 0
                height: root.height
                last: segment.index === root.options.length - 1
                segmentStyle: root.segmentStyle
                selected: segment.index === root.currentIndex
                single: root.options.length === 1
                text: segment.modelData

                onClicked: {
                    root.currentIndex = segment.index;
                    root.activated(segment.index);
                }
            }
            // qmllint enable unqualified
        }
    }
    Rectangle {
        anchors.fill: segments
        border.color: root.segmentStyle.border
        border.width: root.segmentStyle.borderWidth
        color: "transparent"
        radius: root.segmentStyle.radius
    }
}
