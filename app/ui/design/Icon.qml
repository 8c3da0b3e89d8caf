import QtQuick
import Oxlen

// One glyph of the icon font (Icons.search, Icons.play, ...).
Text {
    id: root

    property string glyph
    property real size: 24

    font.family: Icons.family
    font.pixelSize: root.size
    height: root.size
    horizontalAlignment: Text.AlignHCenter
    text: root.glyph
    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
    width: root.size
}
