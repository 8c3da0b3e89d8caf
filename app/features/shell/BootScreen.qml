import QtQuick
import Oxlen

// The boot screen: the splash on the near-black background, scaled to cover the window, with the
// error panel over it when the start-up failed. Tells the root once the splash is cached.
Rectangle {
    id: boot

    required property RootViewModel model

    // The first frame that shows the splash, which covers the window, draws it alone: a driver
    // that compiles each kind of node's shader at its first use (a software renderer, tens of
    // milliseconds each) holds that frame back by one less. The background follows a frame later.
    color: splash.status === Image.Ready && !boot.model.splashDrawn ? "transparent" : "#05070c"
    objectName: "boot-screen"

    // From the first frame that shows the boot screen until its steps are drawn; it shows nothing.
    Loader {
        id: warmup

        property bool finished: false

        active: !warmup.finished && boot.model.splashReleased

        // qmllint disable unqualified
        sourceComponent: SceneWarmupLayer {
            id: layer

            onDoneChanged: {
                if (layer.done)
                    warmup.finished = true;
            }
        }
        // qmllint enable unqualified
    }
    Image {
        id: splash

        Accessible.ignored: true
        anchors.fill: parent
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        objectName: "boot-splash"
        source: SplashPicture.source
        sourceSize: SplashPicture.size

        onStatusChanged: {
            if (splash.status === Image.Ready || splash.status === Image.Error)
                boot.model.splashCached();
        }
    }
    Loader {
        active: boot.model.errorPanelShown
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            BootErrorPanel {
                model: boot.model
            }
        }
        // qmllint enable unqualified
    }
}
