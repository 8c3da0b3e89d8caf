import QtQuick
import Oxlen

// The welcome screen and the source form over one WelcomeScreenState. Outside the desktop shell
// it is a full page that centres its content (at most 480 wide, side margins of 80 from a width
// of 700, else 20) and shows the welcome content or the form; inside the shell it always shows
// the form, top left, at most 520 wide ("desktop-source-form"). The language sheet and the
// duplicate question open over it. As the shell's sub page "source-form" it closes that page once
// the source is added or the edit saved.
FocusScope {
    id: screen

    property string editProfileId: ""
    readonly property WelcomeScreenState model: formState
    required property SourceFormServices services
    property bool startWithForm: false
    required property AppTexts texts

    objectName: "welcome-screen"

    Component.onCompleted: formState.embedded = DesktopPages.inDesktopShell(screen)
    // Escape at the root: the form goes back to the welcome content (after cancelling its own add).
    Keys.onEscapePressed: event => {
        event.accepted = !formState.popRequested();
    }

    WelcomeScreenState {
        id: formState

        editProfileId: screen.editProfileId
        services: screen.services
        startWithForm: screen.startWithForm

        onCloseRequested: DesktopPages.closeSubPage(screen, "source-form")
        onDuplicateChanged: {
            if (formState.duplicateOpen)
                duplicateDialog.open();
            else
                duplicateDialog.close();
        }
        onLanguagePickerChanged: {
            if (formState.languagePickerOpen && !languageSheet.opened)
                languageSheet.open();
        }
    }
    Flickable {
        id: scroller

        readonly property real columnWidth: formState.embedded ? Math.min(520, scroller.width - 48) : Math.min(480, scroller.width - 2 * scroller.sideMargin)
        readonly property real sideMargin: scroller.width >= 700 ? 80 : 20

        anchors.fill: parent
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: Math.max(scroller.height, content.implicitHeight + 64)
        contentWidth: scroller.width
        objectName: formState.embedded ? "desktop-source-form" : "welcome-scroll"

        // Dragging the page takes the keyboard focus off the fields.
        onMovementStarted: screen.forceActiveFocus()

        Loader {
            id: content

            focus: true
            sourceComponent: formState.formVisible ? formPage : welcomePage
            width: scroller.columnWidth
            x: formState.embedded ? 24 : Math.round((scroller.width - scroller.columnWidth) / 2)
            y: formState.embedded ? 24 : Math.max(32, Math.round((scroller.height - content.implicitHeight) / 2))
        }
    }
    // qmllint disable unqualified
    Component {
        id: welcomePage

        WelcomeContent {
            model: formState
            texts: screen.texts
        }
    }
    Component {
        id: formPage

        SourceForm {
            model: formState
            texts: screen.texts
        }
    }
    // qmllint enable unqualified
    OptionSheet {
        id: languageSheet

        options: formState.languageOptions
        title: screen.texts.settingsLanguage

        onClosedWith: value => formState.chooseLanguage(value)
    }
    SourceDuplicateDialog {
        id: duplicateDialog

        model: formState
        texts: screen.texts
    }
}
