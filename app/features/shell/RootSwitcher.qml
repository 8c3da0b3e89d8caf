import QtQuick
import Oxlen

// The root's content in a 300 ms switcher: the boot screen until the root says otherwise, then
// the app shell or the add-source screen. On the way out the boot screen stays fully visible for
// 90 ms and is gone at 180 ms; the content fades in from 180 ms to 300 ms with an ease-out curve.
// The shell and the add-source screen share one key: changing between them is immediate.
// The switch starts once a frame of the boot screen is on the screen (the content may be due
// earlier: that frame is not held for it, and the boot screen shows its 90 ms) and the content is
// made: from its file, across the boot screen's frames. Its types load from the start on the
// engine's loader thread, so the boot screen's frame waits for none of them.
Item {
    id: switcher

    // The content's types (with shellType), loading from the start.
    readonly property Component addSourceType: Qt.createComponent("AddSourceScreen.qml", Component.Asynchronous)
    // Also while the boot screen's first frame is not on the screen yet.
    readonly property bool booting: switcher.model.contentKey === "boot" || !switcher.model.splashDrawn
    readonly property string contentFile: switcher.booting ? "" : switcher.model.page === RootViewModel.Shell ? "AppShell.qml" : "AddSourceScreen.qml"
    readonly property RootViewModel model: switcher.view.model
    readonly property Component shellType: Qt.createComponent("AppShell.qml", Component.Asynchronous)
    required property AppRootView view

    // The content made after the boot screen (the switch is due once it is).
    readonly property bool made: !switcher.booting && (content.status === Loader.Ready || content.status === Loader.Error)
    // The switch from the boot screen has started (or there was none).
    property bool switched: false

    function showContent() {
        if (switcher.contentFile === "") {
            content.source = "";
            return;
        }
        // The first content is made a slice a frame behind the boot screen, which keeps drawing;
        // a change between the shell and the add-source screen is made at once.
        content.asynchronous = !switcher.switched;
        content.setSource(switcher.contentFile, {
                "view": switcher.view
            });
    }

    Component.onCompleted: {
        switcher.showContent();
        if (switcher.booting)
            return;
        switcher.switched = true;
        boot.opacity = 0;
        content.opacity = 1;
        switcher.view.firstContentMade();
    }
    onContentFileChanged: switcher.showContent()
    onMadeChanged: {
        if (!switcher.made || switcher.switched)
            return;
        switcher.switched = true;
        fade.restart();
        switcher.view.firstContentMade();
    }

    Loader {
        id: content

        anchors.fill: parent
        objectName: "root-content"
        opacity: 0
        visible: opacity > 0
    }
    Loader {
        id: boot

        active: !switcher.switched || fade.running
        anchors.fill: parent
        objectName: "root-boot"
        visible: opacity > 0

        // qmllint disable unqualified
        sourceComponent: BootScreen {
            model: switcher.model
        }
        // qmllint enable unqualified
    }
    ParallelAnimation {
        id: fade

        SequentialAnimation {
            PauseAnimation {
                duration: 90
            }
            NumberAnimation {
                duration: 90
                property: "opacity"
                target: boot
                to: 0
            }
        }
        SequentialAnimation {
            PauseAnimation {
                duration: 180
            }
            NumberAnimation {
                duration: 120
                // Ease-out: cubic (0.25, 0.1) (0.25, 1).
                easing.bezierCurve: [0.25, 0.1, 0.25, 1.0, 1.0, 1.0]
                easing.type: Easing.BezierSpline
                from: 0
                property: "opacity"
                target: content
                to: 1
            }
        }
    }
}
