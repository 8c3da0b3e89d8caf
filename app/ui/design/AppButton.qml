import QtQuick
import Oxlen
import QtQuick.Templates as T

// The button all button kinds are made of: a style from the theme, an optional leading glyph,
// the state overlay (hover, focus, press) in the foreground colour. Enter and Space press it.
T.Button {
    id: control

    property buttonStyle buttonStyle: control.theme.filledButton
    readonly property color contentColor: control.enabled ? control.buttonStyle.foreground : control.buttonStyle.disabledForeground
    property string glyph: ""
    property Theme theme: AppTheme.current

    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(control.buttonStyle.minHeight, control.implicitContentHeight + control.topPadding + control.bottomPadding)
    implicitWidth: Math.max(control.buttonStyle.minWidth, control.implicitContentWidth + control.leftPadding + control.rightPadding)
    leftPadding: control.buttonStyle.horizontalPadding
    rightPadding: control.buttonStyle.horizontalPadding

    background: Rectangle {
        border.color: control.enabled ? control.buttonStyle.border : control.buttonStyle.disabledBorder
        border.width: control.buttonStyle.borderWidth
        color: control.enabled ? control.buttonStyle.background : control.buttonStyle.disabledBackground
        radius: control.buttonStyle.radius

        Rectangle {
            anchors.fill: parent
            color: control.contentColor
            opacity: !control.enabled ? 0 : control.down ? control.buttonStyle.pressedOpacity : control.visualFocus ? control.buttonStyle.focusOpacity : control.hovered ? control.buttonStyle.hoverOpacity : 0
            radius: parent.radius
        }
    }
    contentItem: ButtonContent {
        color: control.contentColor
        glyph: control.glyph
        iconSize: control.buttonStyle.iconSize
        text: control.text
        textStyle: control.buttonStyle.text
    }

    Keys.onEnterPressed: control.clicked()
    Keys.onReturnPressed: control.clicked()
}
