import QtQuick
import Oxlen

// The home tab: the continue-watching cards, the featured movie, the picks, the recently watched
// channels and the newest series of the active source, or its loading, empty or failed state.
// Rows have exactly their column count of equal slots, top-aligned.
Item {
    id: home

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
        sourceComponent: home.model.body === HomeModel.Shelves ? shelves : home.model.body === HomeModel.Loading ? loading : empty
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
            readonly property bool failed: home.model.body === HomeModel.Error

            glyph: failed ? Icons.cloudOff : Icons.inbox
            message: failed ? home.model.errorText : home.texts.catalogEmptyBody
            objectName: failed ? "desktop-home-error" : "desktop-home-empty"
            title: failed ? home.texts.catalogLoadFailed : home.texts.catalogEmptyTitle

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

                Rectangle {
                    color: Qt.rgba(0.8, 0.2, 0.2, 0.16)
                    height: visible ? bannerText.implicitHeight + 20 : 0
                    objectName: "desktop-home-error-banner"
                    radius: 8
                    visible: home.model.errorBanner
                    width: column.innerWidth

                    StyledText {
                        id: bannerText

                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: home.model.errorText
                        textStyle: DesktopTokens.style({
                                "size": 12
                            })
                    }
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

                                objectName: "desktop-continue-" + itemId
                                texts: home.texts
                                visible: index < continueRow.columns
                                width: continueRow.slot

                                onRemoveRequested: home.model.removeFromContinue(mediaItem)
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

                            delegate: DesktopPoster {
                                required property int index
                                required property string itemId
                                required property var mediaItem

                                required imageUrl
                                required label
                                required meta
                                required title

                                objectName: "desktop-home-pick-" + itemId
                                visible: index < picksRow.columns
                                width: picksRow.slot

                                onOpened: home.openItem(mediaItem)
                            }
                        }
                    }
                }
                // The recently watched channels.
                Item {
                    height: home.model.showChannels ? home.model.channelsGap : 0
                    width: 1
                }
                Column {
                    visible: home.model.showChannels
                    width: column.innerWidth

                    Rectangle {
                        color: DesktopTokens.quietBorder
                        height: 1
                        visible: home.model.channelsDivider
                        width: column.innerWidth
                    }
                    Item {
                        height: home.model.channelsDivider ? 20 : 0
                        width: 1
                    }
                    DesktopSectionHeading {
                        actionLabel: home.texts.homeGoToLive
                        title: home.texts.homeRecentChannels
                        width: column.innerWidth

                        onAction: home.goToLive()
                    }
                    Row {
                        id: channelsRow

                        readonly property int columns: home.model.columns("channels", column.innerWidth)
                        readonly property real slot: home.slotWidth(column.innerWidth, channelsRow.columns, 10)

                        objectName: "desktop-home-channels"
                        spacing: 10

                        Repeater {
                            model: home.model.channels

                            delegate: DesktopHomeTile {
                                required property int index
                                required property string itemId
                                required property var mediaItem

                                required imageUrl
                                required label
                                required title

                                aspect: 16 / 9
                                objectName: "desktop-recent-channel-" + itemId
                                visible: index < channelsRow.columns
                                width: channelsRow.slot

                                onTapped: home.model.play(mediaItem, false)
                            }
                        }
                    }
                }
                // The newest series.
                Item {
                    height: home.model.showSeries ? home.model.seriesGap : 0
                    width: 1
                }
                Column {
                    visible: home.model.showSeries
                    width: column.innerWidth

                    DesktopSectionHeading {
                        actionLabel: home.texts.homeAllSeries
                        title: home.texts.homeBrowseSeries
                        width: column.innerWidth

                        onAction: home.seeAllSeries()
                    }
                    Row {
                        id: seriesRow

                        readonly property int columns: home.model.columns("series", column.innerWidth)
                        readonly property real slot: home.slotWidth(column.innerWidth, seriesRow.columns, 13)

                        objectName: "desktop-home-series"
                        spacing: 13

                        Repeater {
                            model: home.model.series

                            delegate: DesktopHomeTile {
                                required property int index
                                required property string itemId
                                required property var mediaItem

                                required imageUrl
                                required label
                                required meta
                                required title

                                aspect: 16 / 9
                                objectName: "desktop-home-series-" + itemId
                                visible: index < seriesRow.columns
                                width: seriesRow.slot

                                onTapped: home.openItem(mediaItem)
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
