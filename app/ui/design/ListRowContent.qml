import QtQuick
import Oxlen

// The inside of a list row.
Item {
    id: root

    property bool dimmed: false
    property string glyph: ""
    property listRowStyle rowStyle
    property string subtitle: ""
    property string title: ""
    property Component trailing: null

    implicitHeight: texts.implicitHeight
    implicitWidth: 360

    Icon {
        id: leading

        anchors.verticalCenter: parent.verticalCenter
        color: root.rowStyle.icon
        glyph: root.glyph
        visible: root.glyph !== ""
    }
    Column {
        id: texts

        anchors.left: leading.visible ? leading.right : parent.left
        anchors.leftMargin: leading.visible ? 16 : 0
        anchors.right: trailingSlot.left
        anchors.rightMargin: trailingSlot.width > 0 ? 12 : 0
        anchors.verticalCenter: parent.verticalCenter
        opacity: root.dimmed ? 0.38 : 1

        StyledText {
            elide: Text.ElideRight
            text: root.title
            textStyle: root.rowStyle.title
            width: parent.width
        }
        StyledText {
            elide: Text.ElideRight
            text: root.subtitle
            textStyle: root.rowStyle.subtitle
            visible: root.subtitle !== ""
            width: parent.width
        }
    }
    Loader {
        id: trailingSlot

        active: root.trailing !== null
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: root.trailing
    }
}
