import QtQuick
import Oxlen

// The page of one series in the shell: the header with Resume or Play of the episode to continue
// and My list; the season chips with the season's progress line and its episode rows, or the
// placeholders while the episodes load, the failure panel with "Try again", or "No episodes
// found".
Flickable {
    id: page

    property ListFlows lists: null
    required property SeriesPageModel model
    required property AppTexts texts

    boundsBehavior: Flickable.StopAtBounds
    clip: true
    contentHeight: body.implicitHeight + 56
    objectName: "desktop-series-page"

    Column {
        id: body

        width: page.width - 56
        x: 28
        y: 28

        DesktopDetailHeader {
            credits: page.model.credits
            description: page.model.description
            eyebrow: page.model.eyebrow
            imageUrl: page.model.imageUrl
            loading: page.model.loading
            meta: page.model.meta
            name: page.model.name
            quality: page.model.quality
            rating: page.model.rating
            texts: page.texts
            title: page.model.title
            titleLetterSpacing: page.model.titleLetterSpacing
            titlePixelSize: page.model.titlePixelSize
            width: parent.width

            SkeletonLoader {
                cornerRadius: 6
                height: 40
                objectName: "desktop-series-cta-placeholder"
                visible: page.model.episodes === SeriesPageModel.Loading
                width: 190
            }
            DesktopCta {
                objectName: "desktop-series-cta"
                text: page.model.ctaLabel
                visible: page.model.episodes !== SeriesPageModel.Loading && page.model.hasTarget

                onTapped: page.model.playTarget()
            }
            DesktopGhostButton {
                glyph: page.model.inList ? Icons.check : Icons.add
                objectName: "desktop-series-list"
                text: page.model.inList ? page.texts.myListIn : page.texts.myListAdd

                onTapped: page.model.toggleList()
            }
        }
        Item {
            height: 30
            width: 1
        }
        Column {
            objectName: "desktop-episodes-loading"
            spacing: 12
            visible: page.model.episodes === SeriesPageModel.Loading
            width: parent.width

            // qmllint disable unqualified
            Repeater {
                model: 3

                SkeletonLoader {
                    cornerRadius: 8
                    height: 84
                    width: parent.width
                }
            }
            // qmllint enable unqualified
        }
        EmptyState {
            glyph: Icons.error
            height: 260
            message: page.texts.episodesLoadFailedHint
            objectName: "desktop-episodes-failed"
            title: page.texts.episodesLoadFailed
            visible: page.model.episodes === SeriesPageModel.Failed
            width: parent.width

            // qmllint disable unqualified
            action: Component {
                DesktopGhostButton {
                    glyph: Icons.refresh
                    objectName: "desktop-episodes-retry"
                    text: page.texts.actionTryAgain

                    onTapped: page.model.retry()
                }
            }
            // qmllint enable unqualified
        }
        EmptyState {
            glyph: Icons.videoCollection
            height: 260
            message: page.texts.episodesNoneHint
            objectName: "desktop-episodes-none"
            title: page.texts.episodesNone
            visible: page.model.episodes === SeriesPageModel.Empty
            width: parent.width
        }
        Column {
            spacing: 14
            visible: page.model.episodes === SeriesPageModel.Ready
            width: parent.width

            Item {
                height: chips.height
                width: parent.width

                Flow {
                    id: chips

                    spacing: 5
                    width: parent.width - progressLine.implicitWidth - 12

                    // qmllint disable unqualified
                    Repeater {
                        model: page.model.seasons

                        DesktopChip {
                            required property var modelData

                            objectName: "desktop-season-" + modelData.number
                            selected: modelData.selected
                            text: modelData.label

                            onTapped: page.model.selectSeason(modelData.number)
                        }
                    }
                    // qmllint enable unqualified
                }
                StyledText {
                    id: progressLine

                    // Beside the chips as they lie, not the room they may take.
                    x: chips.childrenRect.width + 12
                    y: (chips.height - height) / 2
                    objectName: "desktop-season-progress"
                    text: page.model.progressText
                    textStyle: DesktopTokens.style({
                            "color": DesktopTokens.mutedText,
                            "size": 12
                        })
                }
            }
            Column {
                spacing: 6
                width: parent.width

                // qmllint disable unqualified
                Repeater {
                    model: page.model.rows

                    DesktopEpisodeRow {
                        id: episodeRow

                        required property int index

                        required accessibleLabel
                        required canDownload
                        required description
                        required episodeId
                        required imageUrl
                        required number
                        required progress
                        required resumeTarget
                        required sideText
                        required title
                        required watched

                        download: episodeRow.canDownload ? page.model.downloadButton(episodeRow.episodeId) : null
                        texts: page.texts
                        width: parent.width

                        onPlay: page.model.openEpisode(episodeRow.index)
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
    DesktopListPicker {
        flows: page.lists
        x: (page.width - width) / 2
        y: page.contentY + (page.height - height) / 2
    }
}
