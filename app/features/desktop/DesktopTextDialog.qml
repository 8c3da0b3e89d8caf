import QtQuick
import Oxlen

// One text field (naming, renaming): it opens with the whole initial text selected, so typing
// replaces it; Enter or the confirm button answers the text exactly as typed.
DesktopDialogFrame {
    id: dialog

    required property DesktopDialogRequest question

    request: dialog.question
    title: dialog.question.title

    actions: [
        DesktopDialogCancelButton {
            text: dialog.question.cancelLabel

            onClicked: dialog.close()
        },
        DesktopDialogConfirmButton {
            text: dialog.question.confirmLabel

            onClicked: dialog.question.submitText(field.text)
        }
    ]

    StyledText {
        bottomPadding: 6
        text: dialog.question.label
        textStyle: DesktopTokens.style({
                "color": DesktopTokens.mutedText,
                "size": 12
            })
        visible: dialog.question.label !== ""
        width: parent.width
    }
    AppTextField {
        id: field

        Accessible.name: dialog.question.label
        focus: true
        objectName: "source-rename-field"
        theme: dialog.theme
        width: parent.width

        Component.onCompleted: {
            field.text = dialog.question.initialValue;
            field.selectAll();
        }
        onAccepted: dialog.question.submitText(field.text)
    }
}
