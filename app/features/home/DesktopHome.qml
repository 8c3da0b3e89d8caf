import QtQuick
import Oxlen

// The home tab: the continue-watching cards, the featured movie, the picks, the recently watched
// channels and the newest series of the active source, or its loading, empty or failed state.
// Rows have exactly their column count of equal slots, top-aligned.
Item {
    id: home

    // The context menu of the picks and the shelves' cards; none: no menu.
    property DesktopItemMenuActions itemMenu: null
    required property HomeModel model
    required property AppTexts texts

    signal goToLive
    signal openItem(var item)
    signal openSettings
    signal seeAllMovies
    signal seeAllSeries

    objectName: "desktop-home-view"

    // The width of one of `columns` slots with `gap` between them.
    function slotWidth(width: real, columns: int, gap: real): real {
        return Math.max(0, (width - (columns - 1) * gap) / columns);
    }

    Loader {
        anchors.fill: parent
        sourceComponent: home.model.body === HomeModel.Shelves ? shelves : home.model.body === HomeModel.Loading ? loading : home.model.body === HomeModel.Error ? failed : empty
    }
    DesktopListPicker {
        flows: home.model.lists
        x: (home.width - width) / 2
        y: (home.height - height) / 2
    }
    // Qt 6.4's qmllint does not see the enclosing ids from inside a component.
    // qmllint disable unqualified
    Component {
        id: loading

        Item {
            Icon {
                anchors.centerIn: parent
                color: DesktopTokens.hintText
                glyph: Icons.refresh
                objectName: "desktop-home-loading"
                size: 28

                PacedLoop on rotation {
                    duration: 900
                    from: 0
                    to: 360
                }
            }
        }
    }
    Component {
        id: empty

        EmptyState {
            glyph: Icons.inbox
            message: home.texts.catalogEmptyBody
            objectName: "desktop-home-empty"
            title: home.texts.catalogEmptyTitle

            action: Component {
                OutlinedButton {
                    glyph: Icons.tune
                    objectName: "desktop-home-settings"
                    text: home.texts.tabSettings

                    onClicked: home.openSettings()
                }
            }
        }
    }
    Component {
        id: failed

        DesktopCatalogErrorState {
            message: home.model.errorText
            objectName: "desktop-home-error"
            retry: home.model.catalogRetry
            settingsOffered: true
            texts: home.texts

            onOpenSettings: home.openSettings()
        }
    }
    Component {
        id: shelves

        Flickable {
            id: flick

            boundsBehavior: Flickable.StopAtBounds
            clip: true
            contentHeight: column.implicitHeight + 24
            contentWidth: width

            Column {
                id: column

                readonly property real innerWidth: flick.width - 56

                width: column.innerWidth
                x: 28

                DesktopCatalogErrorBanner {
                    message: home.model.errorText
                    objectName: "desktop-home-error-banner"
                    retry: home.model.catalogRetry
                    texts: home.texts
                    visible: home.model.errorBanner
                    width: column.innerWidth
                }
                Item {
                    height: home.model.errorBanner ? 18 : 0
                    width: 1
                }
                // Continue watching.
                Column {
                    visible: home.model.showContinue
                    width: column.innerWidth

                    DesktopSectionHeading {
                        subtitle: home.texts.homeContinueSubtitle
                        title: home.texts.homeContinueWatching
                        width: column.innerWidth
                    }
                    Row {
                        id: continueRow

                        readonly property int columns: home.model.columns("continue", column.innerWidth)
                        readonly property real slot: home.slotWidth(column.innerWidth, continueRow.columns, 14)

                        objectName: "desktop-home-continue"
                        spacing: 14

                        Repeater {
                            model: home.model.continueCards

                            delegate: DesktopContinueCard {
                                required property int index
                                required property string itemId
                                required property var mediaItem

                                required imageUrl
                                required label
                                required leftLabel
                                required progress
                                required title

                                feedback: home.model.removal
                                item: mediaItem
                                objectName: "desktop-continue-" + itemId
                                texts: home.texts
                                visible: index < continueRow.columns
                                width: continueRow.slot

                                onResumeRequested: home.model.play(mediaItem, true)
                            }
                        }
                    }
                    Item {
                        height: 28
                        width: 1
                    }
                }
                // The featured movie.
                Column {
                    visible: home.model.showHero
                    width: column.innerWidth

                    DesktopHero {
                        imageUrl: home.model.heroImage
                        inList: home.model.heroInList
                        letterSpacing: home.model.heroLetterSpacing
                        meta: home.model.heroMeta
                        objectName: "desktop-hero"
                        texts: home.texts
                        title: home.model.heroTitle
                        titleSize: home.model.heroTitleSize
                        watchable: home.model.heroWatchable
                        width: column.innerWidth

                        onToggleList: home.model.toggleHeroList()
                        onWatch: home.model.playHero()
                    }
                    Item {
                        height: 28
                        width: 1
                    }
                }
                // The picks.
                Column {
                    visible: home.model.showPicks
                    width: column.innerWidth

                    DesktopSectionHeading {
                        actionLabel: home.texts.homeSeeAll
                        title: home.texts.homePicks
                        width: column.innerWidth

                        onAction: home.seeAllMovies()
                    }
                    Row {
                        id: picksRow

                        readonly property int columns: home.model.columns("picks", column.innerWidth)
                        readonly property real slot: home.slotWidth(column.innerWidth, picksRow.columns, 14)

                        objectName: "desktop-home-picks"
                        spacing: 14

                        Repeater {
                            model: home.model.picks

                            delegate: Item {
                                id: pick

                                required property string imageUrl
                                required property int index
                                required property string itemId
                                required property string label
                                required property var mediaItem
                                required property string meta
                                required property string title

                                height: poster.height
                                visible: pick.index < picksRow.columns
                                width: picksRow.slot

                                DesktopItemMenu {
                                    id: pickMenu

                                    actions: home.itemMenu
                                    anchors.fill: parent
                                    detailsAction: () => home.openItem(pick.mediaItem)
                                    item: pick.mediaItem
                                }
                                DesktopPoster {
                                    id: poster

                                    imageUrl: pick.imageUrl
                                    label: pick.label
                                    meta: pick.meta
                                    objectName: "desktop-home-pick-" + pick.itemId
                                    title: pick.title
                                    width: pick.width

                                    onOpened: home.openItem(pick.mediaItem)
                                    onRightClicked: position => pickMenu.openAt(position.x, position.y)
                                }
                            }
                        }
                    }
                }
                // The recently watched channels.
                Item {
                    height: home.model.showChannels ? home.model.channelsGap : 0
                    width: 1
                }
                DesktopRecentChannels {
                    channels: home.model.channels
                    columns: home.model.columns("channels", column.innerWidth)
                    itemMenu: home.itemMenu
                    showDivider: home.model.channelsDivider
                    texts: home.texts
                    width: column.innerWidth

                    onGoToLive: home.goToLive()
                    onPlay: item => home.model.play(item, false)
                }
                // The newest series.
                Item {
                    height: home.model.showSeries ? home.model.seriesGap : 0
                    width: 1
                }
                DesktopSeriesShelf {
                    columns: home.model.columns("series", column.innerWidth)
                    itemMenu: home.itemMenu
                    series: home.model.series
                    texts: home.texts
                    width: column.innerWidth

                    onOpen: item => home.openItem(item)
                    onSeeAll: home.seeAllSeries()
                }
            }
        }
    }
    // qmllint enable unqualified
}
