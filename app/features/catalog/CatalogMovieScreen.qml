import QtQuick
import Oxlen

// The compact screen of a movie or an episode: a plain top bar with back, the header, Watch or
// Continue (with Start over while a position is saved), My list, and the details. From 700 px the
// actions sit in the header and the content is at most 720 px wide, centred.
FocusScope {
    id: screen

    required property CatalogMovieScreenModel model
    required property AppTexts texts
    property Theme theme: AppTheme.current
    readonly property bool wide: screen.width >= 700

    signal back

    objectName: "catalog-movie-screen"

    Rectangle {
        anchors.fill: parent
        color: screen.theme.background
    }
    TopBar {
        id: bar

        width: parent.width

        IconButton {
            glyph: Icons.arrowBack
            objectName: "catalog-screen-back"
            text: screen.texts.actionBack
            x: 4
            y: (bar.height - height) / 2

            onClicked: screen.back()
        }
    }
    Flickable {
        id: body

        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: content.implicitHeight + 24
        contentWidth: width

        Column {
            id: content

            objectName: "catalog-detail-column"
            spacing: 12
            width: screen.wide ? Math.min(body.width, 720) : body.width
            x: (body.width - width) / 2

            MovieHeader {
                actions: actionsComponent
                imageUrl: screen.model.imageUrl
                live: screen.model.live
                meta: screen.model.meta
                ratingText: screen.model.ratingText
                title: screen.model.title
                wide: screen.wide
                width: parent.width - 32
                x: 16
            }
            Loader {
                active: !screen.wide
                objectName: "catalog-narrow-actions"
                sourceComponent: actionsComponent
                visible: active
                width: parent.width - 32
                x: 16
            }
            CatalogDetailsInfo {
                credits: screen.model.credits
                description: screen.model.description
                hasInfo: screen.model.hasDetailsInfo
                loading: screen.model.detailsLoading
                texts: screen.texts
                width: parent.width - 32
                x: 16
            }
        }
    }
    // qmllint disable unqualified
    Component {
        id: actionsComponent

        Column {
            spacing: 12

            FilledButton {
                enabled: screen.model.canPlay
                glyph: Icons.play
                height: Math.max(52, implicitHeight)
                objectName: "catalog-movie-play"
                text: screen.model.playLabel
                width: parent.width

                onClicked: screen.model.play()
            }
            OutlinedButton {
                enabled: screen.model.canPlay
                glyph: Icons.replay
                height: Math.max(44, implicitHeight)
                objectName: "catalog-movie-start-over"
                text: screen.texts.actionStartOver
                visible: screen.model.hasPosition
                width: parent.width

                onClicked: screen.model.startOver()
            }
            WatchlistButton {
                height: Math.max(44, implicitHeight)
                inList: screen.model.inWatchlist
                label: screen.model.listLabel
                width: parent.width

                onClicked: screen.model.toggleList()
            }
            DownloadActionButton {
                idleLabel: screen.texts.downloadOffline
                labelled: true
                model: screen.model.download
                objectName: "catalog-movie-download"
                ringSize: 15
                texts: screen.texts
                visible: screen.model.download !== null && screen.model.download.canDownload
            }
        }
    }
    // qmllint enable unqualified
}
