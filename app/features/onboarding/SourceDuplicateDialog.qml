import QtQuick
import Oxlen

// The question when an equal source is already saved: Cancel, "Add as a new source" only when the
// entered password differs from the saved one, and "Switch to it", which holds the focus. Closing
// it any other way answers Cancel.
DesktopDialogFrame {
    id: dialog

    required property WelcomeScreenState model
    required property AppTexts texts

    objectName: "source-duplicate-dialog"
    title: dialog.texts.duplicateTitle

    actions: dialog.model.duplicatePasswordDiffers ? [cancel, addAnyway, switchTo] : [cancel, switchTo]

    onClosed: dialog.model.chooseDuplicate(WelcomeScreenState.Cancel)

    DesktopDialogCancelButton {
        id: cancel

        objectName: "source-duplicate-cancel"
        text: dialog.texts.actionCancel

        onClicked: dialog.model.chooseDuplicate(WelcomeScreenState.Cancel)
    }
    OutlinedButton {
        id: addAnyway

        objectName: "source-duplicate-add-anyway"
        text: dialog.texts.duplicateAddAnyway
        theme: dialog.theme
        visible: dialog.model.duplicatePasswordDiffers

        onClicked: dialog.model.chooseDuplicate(WelcomeScreenState.AddAnyway)
    }
    DesktopDialogConfirmButton {
        id: switchTo

        focus: true
        objectName: "source-duplicate-switch"
        text: dialog.texts.duplicateSwitch

        onClicked: dialog.model.chooseDuplicate(WelcomeScreenState.SwitchTo)
    }
    StyledText {
        objectName: "source-duplicate-body"
        text: dialog.model.duplicatePasswordDiffers ? dialog.texts.duplicatePasswordDiffers : ""
        textStyle: DesktopTokens.style({
                "color": DesktopTokens.mutedText
            }).withHeight(1.45)
        width: parent.width
        wrapMode: Text.Wrap
    }
}
