import QtQuick
import Oxlen
import QtQuick.Templates as T

// A text field: filled, a quiet border that turns to the brand colour when focused and to the
// error colour with `error`.
T.TextField {
    id: control

    property bool error: false
    readonly property textFieldStyle fieldStyle: control.theme.textField
    property Theme theme: AppTheme.current

    bottomPadding: 12
    color: control.enabled ? control.fieldStyle.text.color : Qt.alpha(control.fieldStyle.text.color, 0.38)
    font: control.fieldStyle.text.font
    implicitHeight: Math.max(control.fieldStyle.minHeight, control.contentHeight + control.topPadding + control.bottomPadding)
    implicitWidth: 280
    leftPadding: 16
    placeholderTextColor: control.fieldStyle.hint.color
    rightPadding: 16
    selectedTextColor: control.fieldStyle.text.color
    selectionColor: control.fieldStyle.selection
    topPadding: 12
    verticalAlignment: TextInput.AlignVCenter

    background: Rectangle {
        border.color: !control.enabled ? control.fieldStyle.disabledBorder : control.error ? (control.activeFocus ? control.fieldStyle.focusedErrorBorder : control.fieldStyle.errorBorder) : control.activeFocus ? control.fieldStyle.focusedBorder : control.fieldStyle.border
        border.width: control.activeFocus ? control.fieldStyle.focusedBorderWidth : control.fieldStyle.borderWidth
        color: control.fieldStyle.fill
        radius: control.fieldStyle.radius

        // The hint, while the field is empty.
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            opacity: control.enabled ? 1 : 0.38
            text: control.placeholderText
            textStyle: control.fieldStyle.hint
            visible: control.length === 0 && control.preeditText === ""
            width: parent.width - control.leftPadding - control.rightPadding
            x: control.leftPadding
        }
    }
    // qmllint disable unqualified
    cursorDelegate: Rectangle {
        color: control.fieldStyle.cursor
        visible: control.cursorVisible
        width: 2
    }
    // qmllint enable unqualified
}
