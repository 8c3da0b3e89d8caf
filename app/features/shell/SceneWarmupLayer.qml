import QtQuick
import Oxlen

// Left of the window, where nothing of it shows: each step draws, in a frame of its own, a tiny
// piece of some of the kinds of node the boot screen's fade and the shell's first frames draw
// (plain, rounded and bordered boxes, text, pictures with and without an alpha channel; opaque,
// under an opacity as while fading, and scaled, as a node drawn on its own is). A software renderer
// builds a shader program for each kind and state the first time a frame draws it (tens of
// milliseconds each, the text's the longest): built here one or two a frame, in the order they are
// needed, the frames that show them find them built instead of building several at once. The first
// step is drawn while the event loop makes the shell. SceneGlDefaults keeps the state they are built
// under the one the later frames draw with.
Item {
    id: layer

    readonly property bool done: pacer.done
    readonly property int step: pacer.step

    height: 2
    width: 2
    x: -16

    SceneWarmupPacer {
        id: pacer

        steps: 7
    }
    // Drawn while the event loop makes the shell: the boot screen's background, which shows from
    // the next frame on.
    Item {
        visible: layer.step === 1

        Rectangle {
            color: "#05070c"
            height: 2
            width: 2
        }
    }
    // The boot screen's fade.
    Item {
        opacity: 0.5
        visible: layer.step === 2

        Rectangle {
            color: "#05070c"
            height: 2
            width: 2
        }
    }
    Item {
        opacity: 0.5
        visible: layer.step === 3

        SceneWarmupPicture {
            height: 2
            width: 2
        }
    }
    // The shell's first frames, fading in.
    Item {
        visible: layer.step === 4

        Rectangle {
            border.color: "#05070c"
            border.width: 1
            color: "#05070c"
            height: 2
            radius: 1
            width: 2
        }
    }
    Item {
        visible: layer.step === 5

        Text {
            Accessible.ignored: true
            color: "#05070c"
            font.pixelSize: 2
            text: "a"
        }
        Icon {
            Accessible.ignored: true
            color: "#05070c"
            glyph: Icons.search
            size: 2
        }
    }
    Item {
        visible: layer.step === 6

        Text {
            Accessible.ignored: true
            color: "#05070c"
            font.pixelSize: 2
            scale: 0.5
            text: "a"
        }
    }
    Item {
        visible: layer.step === 7

        Rectangle {
            color: "#05070c"
            height: 2
            scale: 0.5
            width: 2
        }
        Item {
            opacity: 0.5

            Rectangle {
                color: "#05070c"
                height: 2
                scale: 0.5
                width: 2
            }
            Rectangle {
                border.color: "#05070c"
                border.width: 1
                color: "#05070c"
                height: 2
                radius: 1
                scale: 0.5
                width: 2
            }
            SceneWarmupPicture {
                alpha: true
                height: 2
                scale: 0.5
                width: 2
            }
        }
    }
}
