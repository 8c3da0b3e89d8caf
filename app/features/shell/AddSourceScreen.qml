import QtQuick
import Oxlen

// The content of the root while no source exists: the welcome screen with its form closed.
Rectangle {
    id: screen

    required property AppRootView view

    color: DesktopTokens.pageBackground
    objectName: "add-source-screen"

    WelcomeScreen {
        anchors.fill: parent
        focus: true
        services: screen.view.sourceForm
        texts: screen.view.model.texts
    }
}
