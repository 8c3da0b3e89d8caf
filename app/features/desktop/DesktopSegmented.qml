import QtQuick
import Oxlen

// A segmented control over `options` ({ value, label } each): one segment per option on a dark
// track; choosing one tells its value, also when it is the selected one.
Item {
    id: control

    // The accessibility label of the group.
    property string label
    property var options: []
    property var value

    signal chosen(var value)

    Accessible.name: control.label
    Accessible.role: Accessible.Grouping
    implicitHeight: 48
    implicitWidth: segments.implicitWidth + 4

    Rectangle {
        anchors.bottomMargin: 7
        anchors.fill: parent
        anchors.topMargin: 7
        border.color: DesktopTokens.quietBorder
        border.width: 1
        color: DesktopTokens.fieldFill
        radius: 7
    }
    Row {
        id: segments

        x: 2

        Repeater {
            model: control.options

            // Qt 6.4's qmllint does not see a delegate's enclosing ids.
            // qmllint disable unqualified
            delegate: DesktopSegment {
                required property var modelData

                label: modelData.label
                objectName: "desktop-segment-" + modelData.value
                selected: modelData.value === control.value

                onTapped: control.chosen(modelData.value)
            }
            // qmllint enable unqualified
        }
    }
}
