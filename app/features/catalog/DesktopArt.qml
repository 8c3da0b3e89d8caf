import QtQuick
import Oxlen

// The artwork of every desktop poster, card and row: the cached image decoded at the caller's
// width, and the monogram of the title for an empty URL or an image that fails.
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

    AsyncImage {
        anchors.fill: parent
        decodeWidth: root.cacheWidth
        fit: root.fit
        radius: root.radius
        url: root.imageUrl

        // qmllint disable unqualified
        fallback: Component {
            DesktopMonogram {
                bottomTitle: root.bottomTitle
                caption: root.showTitle ? root.title : ""
                monogramSize: root.monogramSize
                title: root.title
                titleKey: root.titleKey
            }
        }
        // qmllint enable unqualified
    }
}
