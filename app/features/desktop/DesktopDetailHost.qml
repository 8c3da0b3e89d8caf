import QtQuick
import Oxlen

// A stacked detail page of a movie or a series: the toolbar titled Series for a series and
// Movies for any other kind, with a back button, over the item's blurred backdrop, then the
// item's page (made by `maker`; without one, its name).
Item {
    id: host

    property var item: null
    property string itemName
    // Makes the page's models; none: the page shows the item's name.
    property AppRootView maker: null
    property bool series: false
    required property AppTexts texts

    readonly property DesktopDetailPage page: host.maker && host.item ? host.maker.makeDetailPage(host.item, host) : null

    signal back
    signal search

    DesktopBackdrop {
        imageUrl: host.page ? (host.page.movie ? host.page.movie.imageUrl : host.page.series.imageUrl) : ""
        title: host.itemName
        visible: host.page !== null
        width: parent.width
    }
    DesktopToolbar {
        id: toolbar

        canGoBack: true
        texts: host.texts
        title: host.series ? host.texts.tabSeries : host.texts.tabMovies
        width: parent.width

        onBack: host.back()
        onSearch: host.search()
    }
    Loader {
        anchors.bottom: parent.bottom
        anchors.top: toolbar.bottom
        sourceComponent: !host.page ? placeholder : (host.page.movie ? moviePage : seriesPage)
        width: parent.width
    }
    // qmllint disable unqualified
    Component {
        id: placeholder

        EmptyState {
            glyph: host.series ? Icons.videoCollection : Icons.movie
            objectName: host.series ? "desktop-series-page" : "desktop-movie-page"
            title: host.itemName
        }
    }
    Component {
        id: moviePage

        DesktopMoviePage {
            lists: host.page.lists
            model: host.page.movie
            texts: host.texts
        }
    }
    Component {
        id: seriesPage

        DesktopSeriesPage {
            lists: host.page.lists
            model: host.page.series
            texts: host.texts
        }
    }
    // qmllint enable unqualified
}
