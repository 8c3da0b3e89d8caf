import QtQuick
import Oxlen

// The artwork of every desktop poster, card and row: the cached image decoded at the caller's
// width, a skeleton while the cache answers and the file decodes, and the monogram of the title
// for an empty URL or an image that fails. Made of the lookup and the picture themselves: a grid
// makes one per tile.
Item {
    id: root

    property bool bottomTitle: false
    property int cacheWidth: 400
    property int fit: CachedArtwork.Cover
    property string imageUrl
    property real monogramSize: 40
    property real radius: 0
    property bool showTitle: false
    property string title
    property string titleKey

    ArtworkLookup {
        id: lookup

        url: root.imageUrl
    }
    CachedArtwork {
        id: artwork

        alignment: Qt.AlignCenter
        anchors.fill: parent
        decodeWidth: root.cacheWidth
        file: lookup.status === ArtworkLookup.Found ? lookup.file : ""
        fit: root.fit
        radius: root.radius
        url: root.imageUrl
        visible: lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Ready
    }
    // Made in the frames' spare time: most answers come sooner, and then it is never made.
    Loader {
        active: lookup.status === ArtworkLookup.Waiting || (lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Decoding)
        anchors.fill: parent
        asynchronous: true

        sourceComponent: SkeletonLoader {
            cornerRadius: 0
        }
    }
    Loader {
        active: lookup.status === ArtworkLookup.Missing || (lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Failed)
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: DesktopMonogram {
            bottomTitle: root.bottomTitle
            caption: root.showTitle ? root.title : ""
            monogramSize: root.monogramSize
            title: root.title
            titleKey: root.titleKey
        }
        // qmllint enable unqualified
    }
}
