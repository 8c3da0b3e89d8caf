import QtQuick
import Oxlen

// Artwork through the artwork cache: a skeleton while the cache answers and while the file
// decodes, the picture, or the fallback (the given one, else the glyph on surfaceContainerLow)
// for an empty URL, a missing image or a file that does not decode.
Item {
    id: root

    property int alignment: Qt.AlignCenter
    property int decodeWidth: 0
    property Component fallback: null
    property string fallbackGlyph: Icons.image
    property int fit: CachedArtwork.Cover
    property real radius: 0
    property Theme theme: AppTheme.current
    property string url

    ArtworkLookup {
        id: lookup

        url: root.url
    }
    CachedArtwork {
        id: artwork

        alignment: root.alignment
        anchors.fill: parent
        decodeWidth: root.decodeWidth
        file: lookup.status === ArtworkLookup.Found ? lookup.file : ""
        fit: root.fit
        radius: root.radius
        url: root.url
        visible: lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Ready
    }
    SkeletonLoader {
        anchors.fill: parent
        cornerRadius: 0
        theme: root.theme
        visible: lookup.status === ArtworkLookup.Waiting || (lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Decoding)
    }
    Loader {
        active: lookup.status === ArtworkLookup.Missing || (lookup.status === ArtworkLookup.Found && artwork.status === CachedArtwork.Failed)
        anchors.fill: parent
        sourceComponent: root.fallback !== null ? root.fallback : standardFallback
    }
    // qmllint disable unqualified
    Component {
        id: standardFallback

        Rectangle {
            color: root.theme.colors.surfaceContainerLow
            radius: root.radius

            Icon {
                anchors.centerIn: parent
                color: root.theme.colors.onSurfaceVariant
                glyph: root.fallbackGlyph
                size: 36
            }
        }
    }
    // qmllint enable unqualified
}
