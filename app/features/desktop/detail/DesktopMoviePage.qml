import QtQuick
import Oxlen

// The page of one movie in the shell: the header with Watch or Resume and Start over, My list and
// "Download offline", the progress track and note once started, the fact tiles and six equal
// slots of movies of the same category.
Flickable {
    id: page

    property ListFlows lists: null
    required property MoviePageModel model
    required property AppTexts texts

    boundsBehavior: Flickable.StopAtBounds
    clip: true
    contentHeight: body.implicitHeight + 56
    objectName: "desktop-movie-page"

    Column {
        id: body

        spacing: 0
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

            footer: page.model.started ? footerComponent : null

            DesktopCta {
                actionable: page.model.playable
                objectName: "desktop-movie-resume"
                text: page.texts.resumeDialogResume
                visible: page.model.started

                onTapped: page.model.play(PlayerPages.Resume)
            }
            DesktopGhostButton {
                actionable: page.model.playable
                glyph: Icons.replay
                objectName: "desktop-movie-restart"
                text: page.texts.actionStartOver
                visible: page.model.started

                onTapped: page.model.play(PlayerPages.Restart)
            }
            DesktopCta {
                actionable: page.model.playable
                objectName: "desktop-movie-watch"
                text: page.texts.actionWatch
                visible: !page.model.started

                onTapped: page.model.play(PlayerPages.Preference)
            }
            DesktopGhostButton {
                glyph: page.model.inList ? Icons.check : Icons.add
                objectName: "desktop-movie-list"
                text: page.model.inList ? page.texts.myListIn : page.texts.myListAdd

                onTapped: page.model.toggleList()
            }
            DownloadActionButton {
                idleLabel: page.texts.downloadOffline
                labelled: true
                model: page.model.download
                objectName: "desktop-movie-download"
                ringSize: 15
                texts: page.texts
            }
        }
        Item {
            height: 30
            width: 1
        }
        Row {
            id: factRow

            readonly property int count: page.model.facts.length

            spacing: 12
            width: parent.width

            // qmllint disable unqualified
            Repeater {
                model: page.model.facts

                DesktopFactTile {
                    required property var modelData

                    accessibleName: modelData.accessibleName
                    label: modelData.label
                    upperLabel: modelData.upperLabel
                    value: modelData.value
                    width: (factRow.width - factRow.spacing * (factRow.count - 1)) / Math.max(1, factRow.count)
                }
            }
            // qmllint enable unqualified
        }
        Item {
            height: 26
            visible: page.model.similar.length > 0
            width: 1
        }
        DesktopSectionHeading {
            title: page.texts.detailSameCategory
            visible: page.model.similar.length > 0
            width: parent.width
        }
        Item {
            height: 12
            visible: page.model.similar.length > 0
            width: 1
        }
        Row {
            id: similarRow

            readonly property real slotWidth: (similarRow.width - 13 * 5) / 6

            objectName: "desktop-movie-similar"
            spacing: 13
            visible: page.model.similar.length > 0
            width: parent.width

            // qmllint disable unqualified
            Repeater {
                model: 6

                Item {
                    id: slot

                    required property int index
                    readonly property var entry: slot.index < page.model.similar.length ? page.model.similar[slot.index] : null

                    height: slot.entry ? poster.implicitHeight : similarRow.slotWidth * 27 / 20
                    objectName: "desktop-similar-slot-" + slot.index
                    width: similarRow.slotWidth

                    DesktopPoster {
                        id: poster

                        imageUrl: slot.entry ? slot.entry.imageUrl : ""
                        inList: slot.entry ? slot.entry.inList : false
                        meta: slot.entry ? slot.entry.meta : ""
                        objectName: slot.entry ? "desktop-similar-" + slot.entry.id : ""
                        title: slot.entry ? slot.entry.title : ""
                        visible: slot.entry !== null
                        width: slot.width

                        onOpened: DesktopPages.openDesktopDetail(page, slot.entry.item)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
    // qmllint disable unqualified
    Component {
        id: footerComponent

        Column {
            spacing: 6
            topPadding: 14

            Rectangle {
                color: Qt.rgba(1, 1, 1, 0.12)
                height: 3
                objectName: "desktop-movie-track"
                radius: 1.5
                visible: page.model.hasTrack
                width: 180

                Rectangle {
                    color: DesktopTokens.accent
                    height: parent.height
                    radius: 1.5
                    width: parent.width * page.model.progress
                }
            }
            StyledText {
                objectName: "desktop-movie-note"
                text: page.model.note
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.mutedText,
                        "size": 12
                    })
            }
        }
    }
    // qmllint enable unqualified
    DesktopListPicker {
        flows: page.lists
        x: (page.width - width) / 2
        y: page.contentY + (page.height - height) / 2
    }
}
