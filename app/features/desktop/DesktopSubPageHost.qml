import QtQuick
import Oxlen

// A stacked sub page: the toolbar with the page's title (read again with the language and the
// application's state) and a back button, then the page's body filling the rest.
Item {
    id: host

    property Component body: null
    required property AppTexts texts
    property string title

    signal back
    signal search

    DesktopToolbar {
        id: toolbar

        canGoBack: true
        texts: host.texts
        title: host.title
        width: parent.width

        onBack: host.back()
        onSearch: host.search()
    }
    Loader {
        anchors.bottom: parent.bottom
        anchors.top: toolbar.bottom
        objectName: "desktop-page-body"
        sourceComponent: host.body
        width: parent.width
    }
}
