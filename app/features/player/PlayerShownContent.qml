import QtQuick

// What a player layer shows, made the first time the layer shows and kept from then on: the page
// opens without the layers it leaves empty (making them was a good part of its first frame).
Loader {
    id: content

    property bool made: false

    active: content.made || content.visible

    onLoaded: content.made = true
}
