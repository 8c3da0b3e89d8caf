import QtQuick
import Oxlen

// The add and edit source form: outside the shell a header with the back button and the language
// chip and the title; the line of introduction; the type selector; the Source name and the fields
// of the selected type; the error card; Add or Save (the progress while busy); Cancel while this
// form's add runs; "Choose a file from device" for M3U.
Column {
    id: form

    required property WelcomeScreenState model
    required property AppTexts texts
    readonly property Theme theme: DesktopTheme.form(AppTheme.current)
    readonly property bool fieldsEnabled: !form.model.loadingSecrets && !form.model.secretsLoadFailed

    function firstFieldOfType() {
        if (form.model.typeIndex === 0)
            server.input.forceActiveFocus();
        else if (form.model.typeIndex === 1)
            playlistUrl.input.forceActiveFocus();
        else
            portal.input.forceActiveFocus();
    }

    objectName: "form"
    spacing: 16

    Connections {
        function onFieldsUnfocused() {
            submit.forceActiveFocus();
        }

        target: form.model
    }

    // The header outside the shell.
    Item {
        height: back.implicitHeight
        visible: !form.model.embedded
        width: parent.width

        IconButton {
            id: back

            enabled: !form.model.busy || form.model.canCancelOwnAdd
            glyph: Icons.arrowBack
            objectName: "source-form-back"
            text: form.texts.actionBack
            theme: form.theme

            onClicked: form.model.back()

            DesktopToolTip {
                text: form.texts.actionBack
                visible: back.hovered
            }
        }
        LanguageChip {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            model: form.model
            texts: form.texts
        }
    }
    StyledText {
        objectName: "source-form-title"
        text: form.model.editing ? form.texts.subPageEditSource : form.texts.subPageAddSource
        textStyle: DesktopTokens.style({
                "size": 24,
                "weight": 700
            })
        visible: !form.model.embedded
        width: parent.width
    }
    StyledText {
        text: form.texts.formIntro
        textStyle: DesktopTokens.style({
                "size": 14,
                "color": DesktopTokens.secondaryText
            })
        width: parent.width
        wrapMode: Text.Wrap
    }
    Item {
        id: typeSelector

        readonly property list<string> labels: [form.texts.formTypeXtream, form.texts.formTypeM3u, form.texts.sourceTypeStb]

        enabled: !form.model.editing && !form.model.busy
        height: form.theme.segmented.minHeight
        objectName: "source-type"
        width: parent.width

        Row {
            anchors.fill: parent

            Repeater {
                model: 3

                // qmllint disable unqualified
                delegate: Segment {
                    id: segment

                    required property int index

                    first: segment.index === 0
                    height: typeSelector.height
                    last: segment.index === 2
                    objectName: "source-type-" + segment.index
                    segmentStyle: form.theme.segmented
                    selected: segment.index === form.model.typeIndex
                    text: typeSelector.labels[segment.index]
                    width: typeSelector.width / 3

                    onClicked: form.model.selectType(segment.index)
                }
                // qmllint enable unqualified
            }
        }
        Rectangle {
            anchors.fill: parent
            border.color: form.theme.segmented.border
            border.width: form.theme.segmented.borderWidth
            color: "transparent"
            radius: form.theme.segmented.radius
        }
    }
    LinearProgress {
        indeterminate: true
        objectName: "source-secrets-loading"
        theme: form.theme
        visible: form.model.loadingSecrets
        width: parent.width
    }
    Column {
        objectName: "source-secrets-failed"
        spacing: 10
        visible: form.model.secretsLoadFailed
        width: parent.width

        StyledText {
            text: form.texts.operationFailed
            textStyle: DesktopTokens.style({
                    "size": 14,
                    "color": DesktopTokens.error
                })
            width: parent.width
            wrapMode: Text.Wrap
        }
        OutlinedButton {
            glyph: Icons.refresh
            objectName: "source-secrets-retry"
            text: form.texts.actionTryAgain
            theme: form.theme

            onClicked: form.model.retryLoadSecrets()
        }
    }
    SourceFormField {
        id: name

        enabled: form.fieldsEnabled
        error: form.model.fieldErrors[WelcomeScreenState.NameField]
        hint: form.texts.defaultNameMyPlaylist
        label: form.texts.formSourceName
        objectName: "source-name"
        text: form.model.name
        width: parent.width

        onAccepted: form.firstFieldOfType()
        onEdited: text => form.model.name = text
    }
    SourceFormField {
        id: server

        enabled: form.fieldsEnabled
        error: form.model.fieldErrors[WelcomeScreenState.ServerField]
        hint: form.texts.formServerAddressHint
        input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        label: form.texts.formServerAddress
        objectName: "source-server"
        text: form.model.server
        visible: form.model.typeIndex === 0
        width: parent.width

        onAccepted: username.input.forceActiveFocus()
        onEdited: text => form.model.server = text
    }
    SourceFormField {
        id: username

        enabled: form.fieldsEnabled
        error: form.model.fieldErrors[WelcomeScreenState.UsernameField]
        input.inputMethodHints: Qt.ImhNoAutoUppercase
        label: form.texts.formUsername
        objectName: "source-username"
        text: form.model.username
        visible: form.model.typeIndex === 0
        width: parent.width

        onAccepted: password.input.forceActiveFocus()
        onEdited: text => form.model.username = text
    }
    SourceFormField {
        id: password

        echoMode: form.model.obscurePassword ? TextInput.Password : TextInput.Normal
        enabled: form.fieldsEnabled
        error: form.model.fieldErrors[WelcomeScreenState.PasswordField]
        hint: form.model.editing ? form.texts.formPasswordKeepHint : ""
        input.inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        label: form.texts.formPassword
        objectName: "source-password"
        rightPadding: 52
        text: form.model.password
        visible: form.model.typeIndex === 0
        width: parent.width

        onAccepted: form.model.submit()
        onEdited: text => form.model.password = text

        IconButton {
            id: reveal

            glyph: form.model.obscurePassword ? Icons.visibility : Icons.visibilityOff
            objectName: "source-password-toggle"
            parent: password.input
            text: form.model.obscurePassword ? form.texts.formPasswordShow : form.texts.formPasswordHide
            theme: form.theme
            x: password.input.width - width - 4
            y: (password.input.height - height) / 2

            onClicked: form.model.togglePassword()

            DesktopToolTip {
                text: reveal.text
                visible: reveal.hovered
            }
        }
    }
    SourceFormField {
        id: playlistUrl

        enabled: form.fieldsEnabled
        error: form.model.fieldErrors[WelcomeScreenState.PlaylistUrlField]
        hint: form.texts.formPlaylistUrlHint
        input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        label: form.texts.formPlaylistUrl
        objectName: "source-playlist-url"
        text: form.model.playlistUrl
        visible: form.model.typeIndex === 1
        width: parent.width

        onAccepted: form.model.submit()
        onEdited: text => form.model.playlistUrl = text
    }
    SourceFormField {
        id: portal

        enabled: form.fieldsEnabled
        error: form.model.fieldErrors[WelcomeScreenState.PortalField]
        hint: form.texts.formPortalAddressHint
        input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
        label: form.texts.formPortalAddress
        objectName: "source-portal"
        text: form.model.portal
        visible: form.model.typeIndex === 2
        width: parent.width

        onAccepted: mac.input.forceActiveFocus()
        onEdited: text => form.model.portal = text
    }
    SourceFormField {
        id: mac

        enabled: form.fieldsEnabled
        error: form.model.fieldErrors[WelcomeScreenState.MacField]
        hint: form.model.editing ? form.texts.formMacKeepHint : form.texts.formMacAddressHint
        label: form.texts.formMacAddress
        objectName: "source-mac"
        text: form.model.mac
        visible: form.model.typeIndex === 2
        width: parent.width

        onAccepted: form.model.submit()
        onEdited: text => form.model.mac = text
    }
    SourceErrorCard {
        model: form.model
        texts: form.texts
        visible: form.model.errorText !== ""
        width: parent.width
    }
    FilledButton {
        id: submit

        enabled: !form.model.busy && form.fieldsEnabled
        objectName: "source-submit"
        text: form.model.editing ? form.texts.actionSave : form.texts.actionAdd
        theme: form.theme
        width: parent.width

        // While busy the button holds the progress; its colours stay those of an enabled button.
        contentItem: Item {
            implicitHeight: 24
            implicitWidth: 100

            StyledText {
                anchors.centerIn: parent
                text: submit.text
                textStyle: submit.buttonStyle.text.withColor(submit.contentColor)
                visible: !form.model.busy
            }
            SourceAddProgress {
                color: submit.buttonStyle.disabledForeground
                height: parent.height
                model: form.model
                textStyle: submit.buttonStyle.text
                visible: form.model.busy
                width: parent.width
            }
        }

        onClicked: form.model.submit()
    }
    OutlinedButton {
        enabled: form.model.canCancelOwnAdd
        objectName: "source-add-cancel"
        text: form.texts.actionCancel
        theme: form.theme
        visible: form.model.adding && !form.model.editing
        width: parent.width

        onClicked: form.model.cancelOwnAdd()
    }
    OutlinedButton {
        enabled: !form.model.busy
        glyph: Icons.folderOpen
        objectName: "source-choose-file"
        text: form.texts.formChooseFile
        theme: form.theme
        visible: form.model.typeIndex === 1 && !form.model.editing
        width: parent.width

        onClicked: form.model.pickFile()
    }
}
