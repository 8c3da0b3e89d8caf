import QtQuick
import Oxlen

// The question before a running download is cancelled, shown while its confirmation asks:
// "Keep downloading" answers no, "Cancel download" (in the error colour) yes, and closing it any
// other way no.
AppDialog {
    id: dialog

    required property CancelDownloadConfirmation confirmation
    required property AppTexts texts

    objectName: "cancel-download-dialog"
    theme: dialog.confirmation.theme ? dialog.confirmation.theme : AppTheme.current
    title: dialog.texts.downloadCancel
    width: Math.min(440, parent ? parent.width - 48 : 440)

    contentItem: StyledText {
        text: dialog.texts.downloadCancelConfirmMessage
        textStyle: dialog.theme.text.bodyMedium
        wrapMode: Text.Wrap
    }
    footer: Item {
        implicitHeight: actions.implicitHeight + 24

        Row {
            id: actions

            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            spacing: 8

            TextButton {
                objectName: "cancel-download-keep"
                text: dialog.texts.downloadKeepDownloading
                theme: dialog.theme

                onClicked: dialog.confirmation.keepDownloading()
            }
            TextButton {
                buttonStyle: {
                    const style = dialog.theme.textButton;
                    style.foreground = dialog.theme.colors.error;
                    return style;
                }
                objectName: "cancel-download-confirm"
                text: dialog.texts.downloadCancel
                theme: dialog.theme

                onClicked: dialog.confirmation.cancelDownload()
            }
        }
    }

    onClosed: {
        if (dialog.confirmation.open)
            dialog.confirmation.dismissed();
    }

    Connections {
        function onOpenChanged() {
            if (dialog.confirmation.open)
                dialog.open();
            else
                dialog.close();
        }

        target: dialog.confirmation
    }
}
