import QtQuick
import Oxlen

// A leading glyph and a label, centred: the content of buttons and chips.
Item {
    id: root

    property color color
    property string glyph: ""
    property color glyphColor: root.color
    property real iconSize: 20
    property real spacing: 8
    property string text: ""
    property textStyle textStyle

    implicitHeight: Math.max(label.visible ? label.implicitHeight : 0, leading.visible ? leading.height : 0)
    implicitWidth: row.implicitWidth

    Row {
        id: row

        anchors.centerIn: parent
        spacing: root.spacing

        Icon {
            id: leading

            anchors.verticalCenter: parent.verticalCenter
            color: root.glyphColor
            glyph: root.glyph
            size: root.iconSize
            visible: root.glyph !== ""
        }
        StyledText {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            color: root.color
            text: root.text
            textStyle: root.textStyle
            visible: root.text !== ""
        }
    }
}
