import QtQuick
import Oxlen

// The centred empty or error panel: an icon tile, a title, a message and an optional action
// (a component), at most 380 px wide, scrolling when the space is short.
Flickable {
    id: root

    property Component action: null
    property string glyph: Icons.inbox
    property string message
    property Theme theme: AppTheme.current
    property string title

    boundsBehavior: Flickable.StopAtBounds
    clip: true
    contentHeight: Math.max(root.height, column.implicitHeight + 40)
    contentWidth: root.width
    implicitHeight: column.implicitHeight + 40
    implicitWidth: 380 + 48

    Column {
        id: column

        width: Math.min(380, root.width - 48)
        x: (root.width - width) / 2
        y: Math.max(20, (root.contentHeight - implicitHeight) / 2)

        GradientTile {
            anchors.horizontalCenter: parent.horizontalCenter
            borderColor: Qt.alpha(root.theme.colors.primary, 0.15)
            borderWidth: 1.5
            endColor: Qt.alpha(root.theme.colors.primary, 0.02)
            height: 72
            radius: 22
            startColor: Qt.alpha(root.theme.colors.primary, 0.08)
            width: 72

            Icon {
                anchors.centerIn: parent
                color: root.theme.colors.primary
                glyph: root.glyph
                size: 34
            }
        }
        Item {
            height: 18
            width: 1
        }
        StyledText {
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textStyle: root.theme.text.titleLarge.withWeight(700).withLetterSpacing(-0.3)
            width: parent.width
            wrapMode: Text.Wrap
        }
        Item {
            height: 8
            width: 1
        }
        StyledText {
            color: root.theme.colors.onSurfaceVariant
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textStyle: root.theme.text.bodyMedium.withHeight(1.4)
            width: parent.width
            wrapMode: Text.Wrap
        }
        Item {
            height: 16
            visible: root.action !== null
            width: 1
        }
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: root.action !== null
            sourceComponent: root.action
        }
    }
}
