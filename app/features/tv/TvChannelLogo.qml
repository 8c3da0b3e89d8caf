import QtQuick
import Oxlen

// A channel's logo from its source on a dark tile, or its monogram: without a logo, and filling
// the whole tile when the logo cannot be shown.
Item {
    id: root

    property string label
    property string language: "en"
    property string logoUrl

    readonly property bool showsLogo: root.logoUrl !== "" && lookup.status !== ArtworkLookup.Missing && !(lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Failed)

    clip: true
    objectName: "tv-channel-logo"

    ArtworkLookup {
        id: lookup

        url: root.logoUrl
    }
    Rectangle {
        anchors.fill: parent
        color: "#14161b"
        radius: 6
        visible: root.showsLogo

        CachedArtwork {
            id: artwork

            anchors.fill: parent
            anchors.margins: 3
            decodeWidth: TvFormat.logoDecodeWidth(root.width, Screen.devicePixelRatio)
            file: lookup.status === ArtworkLookup.Found ? lookup.file : ""
            fit: CachedArtwork.Contain
            url: root.logoUrl
            visible: lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Ready
        }
        SkeletonLoader {
            anchors.fill: parent
            anchors.margins: 3
            cornerRadius: 4
            visible: lookup.status === ArtworkLookup.Waiting || (lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Decoding)
        }
    }
    TvMonogram {
        anchors.fill: parent
        label: root.label
        language: root.language
        visible: !root.showsLogo
    }
}
