import QtQuick
import Oxlen

// A yes-or-no question. The focus opens on Cancel for a destructive one and on the confirm
// button otherwise, so Enter at once cancels a destructive question and confirms an ordinary one.
DesktopDialogFrame {
    id: dialog

    required property DesktopDialogRequest question

    request: dialog.question
    title: dialog.question.title

    actions: [
        DesktopDialogCancelButton {
            focus: dialog.question.destructive
            text: dialog.question.cancelLabel

            onClicked: dialog.close()
        },
        DesktopDialogConfirmButton {
            destructive: dialog.question.destructive
            focus: !dialog.question.destructive
            text: dialog.question.confirmLabel

            onClicked: dialog.question.confirm()
        }
    ]

    StyledText {
        objectName: "desktop-dialog-message"
        text: dialog.question.message
        textStyle: DesktopTokens.style({
                "color": DesktopTokens.mutedText
            }).withHeight(1.45)
        width: parent.width
        wrapMode: Text.Wrap
    }
}
