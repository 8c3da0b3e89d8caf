import QtQuick
import Oxlen

// The header of the compact movie screen: the poster (110 × 165, or 180 × 270 when wide; a live
// item's contained, with the live-TV fallback), then the title, the meta line, the rating and,
// when wide, the actions.
Item {
    id: root

    // Shown under the texts when wide.
    property Component actions: null
    property string fallbackGlyph: root.live ? Icons.liveTv : Icons.movie
    required property string imageUrl
    property bool live: false
    required property string meta
    required property string ratingText
    property Theme theme: AppTheme.current
    required property string title
    property bool wide: false

    implicitHeight: Math.max(poster.height, column.implicitHeight)

    AsyncImage {
        id: poster

        Accessible.name: root.title
        Accessible.role: Accessible.Graphic
        decodeWidth: root.wide ? Math.round(180 * Screen.devicePixelRatio) : 300
        fallbackGlyph: root.fallbackGlyph
        fit: root.live ? CachedArtwork.Contain : CachedArtwork.Cover
        height: root.wide ? 270 : 165
        objectName: "catalog-header-poster"
        radius: 12
        url: root.imageUrl
        width: root.wide ? 180 : 110
    }
    Column {
        id: column

        anchors.left: poster.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        spacing: 8

        StyledText {
            objectName: "catalog-header-title"
            text: root.title
            textStyle: root.wide ? root.theme.text.headlineMedium : root.theme.text.titleLarge
            width: parent.width
            wrapMode: Text.Wrap
        }
        StyledText {
            color: root.theme.colors.onSurfaceVariant
            objectName: "catalog-header-meta"
            text: root.meta
            textStyle: root.theme.text.bodyMedium
            visible: root.meta.length > 0
            width: parent.width
            wrapMode: Text.Wrap
        }
        StyledText {
            objectName: "catalog-header-rating"
            text: root.ratingText
            textStyle: root.theme.text.bodyMedium
            visible: root.ratingText.length > 0
        }
        Loader {
            active: root.wide && root.actions !== null
            objectName: "catalog-header-actions"
            sourceComponent: root.actions
            visible: active
            width: parent.width
        }
    }
}
