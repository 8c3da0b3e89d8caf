import QtQuick
import Oxlen

// One field of the source form: its label, the text field and, after a submit that found it
// invalid, its message.
Column {
    id: field

    property alias echoMode: input.echoMode
    property string error: ""
    property alias hint: input.placeholderText
    readonly property alias input: input
    property string label
    property alias rightPadding: input.rightPadding
    property string text
    readonly property Theme theme: DesktopTheme.form(AppTheme.current)

    // Enter in the field.
    signal accepted
    signal edited(string text)

    spacing: 6

    StyledText {
        text: field.label
        textStyle: DesktopTokens.style({
                "size": 13,
                "weight": 500,
                "color": DesktopTokens.secondaryText
            })
        width: parent.width
    }
    AppTextField {
        id: input

        Accessible.name: field.label
        error: field.error !== ""
        objectName: field.objectName + "-input"
        text: field.text
        theme: field.theme
        width: parent.width

        onAccepted: field.accepted()
        onTextEdited: field.edited(input.text)
    }
    StyledText {
        objectName: field.objectName + "-error"
        text: field.error
        textStyle: DesktopTokens.style({
                "size": 12,
                "color": DesktopTokens.error
            })
        visible: field.error !== ""
        width: parent.width
        wrapMode: Text.Wrap
    }
}
