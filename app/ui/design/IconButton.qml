import QtQuick
import Oxlen

// A round button holding one glyph, 48 by 48.
AppButton {
    id: control

    buttonStyle: control.theme.iconButton
    implicitHeight: control.buttonStyle.minHeight
    implicitWidth: control.buttonStyle.minWidth
    leftPadding: 0
    rightPadding: 0

    Accessible.name: control.text
    contentItem: Icon {
        color: control.contentColor
        glyph: control.glyph
        size: control.buttonStyle.iconSize
    }
}
