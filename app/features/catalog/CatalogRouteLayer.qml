import QtQuick
import Oxlen

// The compact detail screens over the root, the top one shown (those below keep their models);
// back, Escape, Alt+Left and the mouse's back button close the top one. The list picker of their
// My list buttons shows over them.
FocusScope {
    id: host

    required property CatalogOpeners openers
    readonly property CatalogRoutes routes: host.openers ? host.openers.routes : null
    required property AppTexts texts

    focus: host.visible
    objectName: "catalog-route-layer"
    visible: host.routes !== null && host.routes.depth > 0

    Keys.onEscapePressed: host.routes.pop()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier) {
            host.routes.pop();
            event.accepted = true;
        }
    }

    // Nothing under the screens takes the pointer.
    MouseArea {
        acceptedButtons: Qt.AllButtons
        anchors.fill: parent
        hoverEnabled: true

        onClicked: mouse => {
            if (mouse.button === Qt.BackButton)
                host.routes.pop();
        }
        onWheel: wheel => wheel.accepted = true
    }
// Qt 6.4's qmllint does not see a delegate's enclosing ids.
// qmllint disable unqualified
    Repeater {
        model: host.routes ? host.routes.routes : []

        delegate: Loader {
            id: route

            required property int index
            required property var modelData
            readonly property bool current: route.index === host.routes.depth - 1

            anchors.fill: parent
            focus: route.current
            sourceComponent: route.modelData.screen === "series" ? seriesScreen : movieScreen
            visible: route.current

            // The top screen takes the keys (Escape and Alt+Left come back here).
            onCurrentChanged: {
                if (route.current)
                    route.forceActiveFocus();
            }
            onLoaded: {
                if (route.current)
                    route.forceActiveFocus();
            }

            Component {
                id: movieScreen

                CatalogMovieScreen {
                    focus: true
                    model: route.modelData
                    texts: host.texts

                    onBack: host.routes.pop()
                }
            }
            Component {
                id: seriesScreen

                CatalogEpisodesScreen {
                    focus: true
                    model: route.modelData
                    texts: host.texts

                    onBack: host.routes.pop()
                }
            }
        }
    }
// qmllint enable unqualified
    DesktopListPicker {
        flows: host.openers ? host.openers.lists : null
        x: (host.width - width) / 2
        y: (host.height - height) / 2
    }
}
