import QtQuick
import Oxlen

// The top bar: 64 high, the background colour, the title left-aligned 24 px in, actions at the
// right.
Rectangle {
    id: root

    property alias actions: actionRow.data
    property Theme theme: AppTheme.current
    property string title

    color: root.theme.topBar.background
    implicitHeight: root.theme.topBar.height
    implicitWidth: 360

    StyledText {
        anchors.left: parent.left
        anchors.leftMargin: root.theme.topBar.titleSpacing
        anchors.right: actionRow.left
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: root.title
        textStyle: root.theme.topBar.title
    }
    Row {
        id: actionRow

        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
    }
}
