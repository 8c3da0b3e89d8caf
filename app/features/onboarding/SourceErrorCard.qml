import QtQuick
import Oxlen

// The error card above the Add button: the readable sentence, "Technical details" for playlist
// errors that carry them, and "Try again", which repeats the last action.
Rectangle {
    id: card

    required property WelcomeScreenState model
    required property AppTexts texts
    readonly property Theme theme: DesktopTheme.form(AppTheme.current)

    Accessible.name: card.model.errorText
    Accessible.role: Accessible.AlertMessage
    border.color: Qt.alpha(DesktopTokens.error, 0.5)
    border.width: 1
    color: Qt.alpha(DesktopTokens.error, 0.14)
    implicitHeight: content.implicitHeight + 28
    objectName: "source-error-card"
    radius: 12

    Column {
        id: content

        spacing: 10
        width: parent.width - 28
        x: 14
        y: 14

        Row {
            spacing: 10
            width: parent.width

            Icon {
                color: DesktopTokens.error
                glyph: Icons.error
                size: 20
            }
            StyledText {
                objectName: "source-error-text"
                text: card.model.errorText
                textStyle: DesktopTokens.style({
                        "size": 14
                    })
                width: parent.width - 30
                wrapMode: Text.Wrap
            }
        }
        TextButton {
            objectName: "source-error-details-toggle"
            text: card.texts.formTechnicalDetails
            theme: card.theme
            visible: card.model.errorDetails !== ""

            onClicked: card.model.toggleErrorDetails()
        }
        TextEdit {
            color: DesktopTokens.secondaryText
            font.family: "monospace"
            font.pixelSize: 12
            objectName: "source-error-details"
            readOnly: true
            selectByMouse: true
            text: card.model.errorDetails
            textFormat: TextEdit.PlainText
            visible: card.model.showErrorDetails
            width: parent.width
            wrapMode: TextEdit.WrapAnywhere
        }
        OutlinedButton {
            enabled: !card.model.busy && !card.model.loadingSecrets && !card.model.secretsLoadFailed
            glyph: Icons.refresh
            objectName: "source-error-retry"
            text: card.texts.actionTryAgain
            theme: card.theme

            onClicked: card.model.retryLastAction()
        }
    }
}
