import QtQuick
import Oxlen

// A stacked detail page of a movie or a series: the toolbar titled Series for a series and
// Movies for any other kind, with a back button, then the item's page (the catalog's detail page
// once it exists; until then its name).
Item {
    id: host

    property string itemName
    property bool series: false
    required property AppTexts texts

    signal back
    signal search

    DesktopToolbar {
        id: toolbar

        canGoBack: true
        texts: host.texts
        title: host.series ? host.texts.tabSeries : host.texts.tabMovies
        width: parent.width

        onBack: host.back()
        onSearch: host.search()
    }
    EmptyState {
        anchors.bottom: parent.bottom
        anchors.top: toolbar.bottom
        glyph: host.series ? Icons.videoCollection : Icons.movie
        objectName: host.series ? "desktop-series-page" : "desktop-movie-page"
        title: host.itemName
        width: parent.width
    }
}
