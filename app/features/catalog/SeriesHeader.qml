import QtQuick
import Oxlen

// The header of the compact series screen: the movie header's layout with a covering poster, the
// video-collection fallback and the season count in the meta line.
MovieHeader {
    fallbackGlyph: Icons.videoCollection
    live: false
}
