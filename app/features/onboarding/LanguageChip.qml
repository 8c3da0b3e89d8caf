import QtQuick
import Oxlen
import QtQuick.Templates as T

// The language chip: the name of the language in effect between a language icon and an expand
// icon; a click opens the language sheet. Disabled while a source operation runs.
T.AbstractButton {
    id: chip

    required property WelcomeScreenState model
    required property AppTexts texts

    Accessible.name: chip.texts.settingsLanguage
    Accessible.role: Accessible.Button
    enabled: !chip.model.busy
    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(48, chip.implicitContentHeight + 16)
    implicitWidth: chip.implicitContentWidth + chip.leftPadding + chip.rightPadding
    leftPadding: 12
    objectName: "language-chip"
    rightPadding: 12

    background: Rectangle {
        border.color: DesktopTokens.outlinedBorder
        border.width: 1
        color: chip.hovered || chip.visualFocus ? DesktopTokens.hoverFill : "transparent"
        height: Math.max(36, chip.implicitContentHeight + 8)
        opacity: chip.enabled ? 1 : 0.5
        radius: 18
        width: parent.width
        y: (parent.height - height) / 2
    }
    contentItem: Row {
        spacing: 6

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.secondaryText
            glyph: Icons.language
            size: 18
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            objectName: "language-chip-name"
            text: chip.model.languageName
            textStyle: DesktopTokens.style({
                    "size": 14,
                    "weight": 500
                })
            wrapMode: Text.Wrap
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.secondaryText
            glyph: Icons.expandMore
            size: 18
        }
    }

    onClicked: chip.model.openLanguagePicker()
}
