import QtQuick
import Oxlen

// The compact screen of a series: the header with the play-series button, My list and About,
// the season strip and the season's episode rows; placeholders while the episodes load, an error
// panel with "Try again" and an empty panel. From 700 px the buttons sit in the header and the
// content is at most 720 px wide, centred. About opens a sheet (at most 85 % of the height).
FocusScope {
    id: screen

    required property CatalogEpisodesScreenModel model
    required property AppTexts texts
    property Theme theme: AppTheme.current
    readonly property bool wide: screen.width >= 700

    signal back

    objectName: "catalog-episodes-screen"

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
// Qt 6.4's qmllint does not see a delegate's enclosing ids.
// qmllint disable unqualified
    ListView {
        id: list

        anchors.bottom: parent.bottom
        anchors.top: bar.bottom
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: screen.model.body === CatalogEpisodesScreenModel.Episodes ? screen.model.rows : null
        objectName: "catalog-episodes-list"
        width: screen.wide ? Math.min(screen.width, 720) : screen.width
        x: (screen.width - width) / 2

        delegate: EpisodeRow {
            id: episodeRow

            required property int index

            download: episodeRow.canDownload ? screen.model.downloadButton(episodeRow.episodeId) : null
            texts: screen.texts
            width: list.width

            onTapped: screen.model.openEpisode(index)
        }
        footer: Item {
            height: 24
            width: 1
        }
        header: Column {
            spacing: 12
            width: list.width

            SeriesHeader {
                actions: actionsComponent
                imageUrl: screen.model.imageUrl
                meta: screen.model.meta
                ratingText: screen.model.ratingText
                title: screen.model.title
                wide: screen.wide
                width: parent.width - 32
                x: 16
            }
            Loader {
                active: !screen.wide
                sourceComponent: actionsComponent
                visible: active
                width: parent.width - 32
                x: 16
            }
            Loader {
                sourceComponent: screen.model.body === CatalogEpisodesScreenModel.Loading ? loadingBody : screen.model.body === CatalogEpisodesScreenModel.Failed ? failedBody : screen.model.body === CatalogEpisodesScreenModel.Empty ? emptyBody : strip
                width: parent.width
            }
        }
    }
    Component {
        id: actionsComponent

        Column {
            spacing: 12

            SkeletonLoader {
                cornerRadius: 26
                height: 52
                objectName: "catalog-series-play-placeholder"
                visible: screen.model.body === CatalogEpisodesScreenModel.Loading
                width: parent.width
            }
            FilledButton {
                glyph: Icons.play
                height: Math.max(52, implicitHeight)
                objectName: "catalog-series-play"
                text: screen.model.playLabel
                visible: screen.model.body !== CatalogEpisodesScreenModel.Loading && screen.model.hasTarget
                width: parent.width

                onClicked: screen.model.playSeries()
            }
            Row {
                id: buttons

                spacing: 12
                width: parent.width

                WatchlistButton {
                    height: Math.max(44, implicitHeight)
                    inList: screen.model.inWatchlist
                    label: screen.model.listLabel
                    width: screen.model.aboutShown ? (buttons.width - 12) / 2 : buttons.width

                    onClicked: screen.model.toggleList()
                }
                OutlinedButton {
                    enabled: screen.model.aboutEnabled
                    glyph: Icons.info
                    height: Math.max(44, implicitHeight)
                    objectName: "catalog-series-about"
                    text: screen.texts.seriesAbout
                    visible: screen.model.aboutShown
                    width: (buttons.width - 12) / 2

                    onClicked: about.open()
                }
            }
        }
    }
    Component {
        id: loadingBody

        Column {
            spacing: 12
            topPadding: 8

            SkeletonLoader {
                cornerRadius: 18
                height: 36
                width: 220
                x: 16
            }
            Repeater {
                model: 3

                delegate: LiveChannelSkeleton {
                    width: screen.wide ? Math.min(screen.width, 720) : screen.width
                }
            }
        }
    }
    Component {
        id: failedBody

        EmptyState {
            glyph: Icons.error
            height: implicitHeight
            message: screen.texts.episodesLoadFailedHint
            objectName: "catalog-episodes-failed"
            title: screen.texts.episodesLoadFailed

            action: Component {
                OutlinedButton {
                    glyph: Icons.refresh
                    objectName: "catalog-episodes-retry"
                    text: screen.texts.actionTryAgain

                    onClicked: screen.model.retry()
                }
            }
        }
    }
    Component {
        id: emptyBody

        EmptyState {
            glyph: Icons.videoCollection
            height: implicitHeight
            message: screen.texts.episodesNoneHint
            objectName: "catalog-episodes-empty"
            title: screen.texts.episodesNone
        }
    }
    Component {
        id: strip

        Item {
            height: 56

            ListView {
                id: seasons

                // After the frame in which the season was chosen for the user, its chip shows in
                // the middle of the strip (the strip builds it when it lies outside).
                function reveal() {
                    if (screen.model.selectedIndex >= 0)
                        seasons.positionViewAtIndex(screen.model.selectedIndex, ListView.Center);
                }

                boundsBehavior: Flickable.StopAtBounds
                clip: true
                height: 52
                leftMargin: 16
                model: screen.model.seasons
                objectName: "catalog-season-strip"
                orientation: ListView.Horizontal
                rightMargin: 16
                spacing: 8
                width: parent.width

                delegate: Item {
                    required property var modelData

                    height: 52
                    width: chip.width

                    SeasonChip {
                        id: chip

                        anchors.verticalCenter: parent.verticalCenter
                        objectName: "catalog-season-" + parent.modelData.season
                        selected: parent.modelData.selected
                        text: parent.modelData.label

                        onClicked: screen.model.selectSeason(parent.modelData.season)
                    }
                }

                Component.onCompleted: revealLater.restart()

                Timer {
                    id: revealLater

                    interval: 0

                    onTriggered: seasons.reveal()
                }
                Item {
                    readonly property int serial: screen.model.revealSerial

                    onSerialChanged: revealLater.restart()
                }
            }
        }
    }
    BottomSheet {
        id: about

        bottomPadding: 24
        // Escape closes the sheet, not the screen under it.
        focus: true
        height: Math.min(implicitHeight, screen.height * 0.85)
        leftPadding: 20
        objectName: "catalog-about-sheet"
        parent: screen
        rightPadding: 20
        y: screen.height - height

        // Its height is known only once it shows: it stays at the bottom edge without sliding.
        enter: Transition {
        }

        implicitHeight: aboutColumn.implicitHeight + topPadding + bottomPadding

        Flickable {
            anchors.fill: parent
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            contentHeight: aboutColumn.implicitHeight

            Column {
                id: aboutColumn

                width: parent.width

                StyledText {
                    text: screen.model.title
                    textStyle: screen.theme.text.titleLarge
                    width: parent.width
                    wrapMode: Text.Wrap
                }
                CatalogDetailsInfo {
                    credits: screen.model.credits
                    description: screen.model.description
                    hasInfo: screen.model.hasDetailsInfo
                    loading: screen.model.detailsLoading
                    texts: screen.texts
                    width: parent.width
                }
            }
        }
    }
    // qmllint enable unqualified
}
