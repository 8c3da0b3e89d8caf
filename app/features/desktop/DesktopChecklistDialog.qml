import QtQuick
import Oxlen

// Any of a few items: one row per item, all clear at first; confirming needs at least one set.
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
            enabled: dialog.question.canConfirm
            text: dialog.question.confirmLabel

            onClicked: dialog.question.submitChecklist()
        }
    ]

    Repeater {
        model: dialog.question.items

        // Qt 6.4's qmllint does not see a delegate's enclosing ids.
        // qmllint disable unqualified
        delegate: DesktopDialogCheckRow {
            required property int index
            required property string modelData

            checked: dialog.question.checked[index] === true
            label: modelData
            objectName: "desktop-dialog-check-" + index
            width: parent ? parent.width : 0

            onTapped: dialog.question.toggle(index)
        }
        // qmllint enable unqualified
    }
}
