import QtQuick
import Oxlen

// The fixed left column of the desktop shell: the brand, the tabs' entries (the library's under
// their label), the recently opened movies and series, Settings, and the active source's card
// with its menu of saved sources.
Rectangle {
    id: sidebar

    required property DesktopSidebarViewModel model
    // The highlighted tab.
    property int selected: 0
    // The active source's health and label (none: the card shows no status).
    property SourceStatusViewModel status: null
    required property AppTexts texts

    // A tab's entry was chosen.
    signal select(int index)

    color: DesktopTokens.pageBackground
    implicitWidth: 180
    objectName: "desktop-sidebar"

    // The separator on the right edge.
    Rectangle {
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.top: parent.top
        color: DesktopTokens.quietBorder
        width: 1
    }
    Row {
        id: brand

        height: 64
        spacing: 10
        x: 22

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            border.color: DesktopTokens.accent
            border.width: 3
            color: "transparent"
            height: 18
            radius: 9
            width: 18
        }
        StyledText {
            anchors.verticalCenter: parent.verticalCenter
            text: sidebar.texts.sidebarBrand
            textStyle: DesktopTokens.style({
                    "letterSpacing": 3,
                    "size": 15,
                    "weight": 700
                })
        }
    }
    Flickable {
        id: scroller

        anchors.bottom: settingsRow.top
        anchors.top: brand.bottom
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: entries.implicitHeight
        width: parent.width - 1

        Column {
            id: entries

            width: scroller.width

            DesktopSidebarRow {
                icon: Icons.home
                label: sidebar.texts.tabHome
                objectName: "desktop-nav-0"
                selected: sidebar.selected === 0
                width: parent.width

                onTapped: sidebar.select(0)
            }
            DesktopSidebarRow {
                icon: Icons.liveTv
                label: sidebar.texts.tabLiveTv
                objectName: "desktop-nav-1"
                selected: sidebar.selected === 1
                width: parent.width

                onTapped: sidebar.select(1)
            }
            DesktopSidebarRow {
                icon: Icons.movie
                label: sidebar.texts.tabMovies
                objectName: "desktop-nav-2"
                selected: sidebar.selected === 2
                width: parent.width

                onTapped: sidebar.select(2)
            }
            DesktopSidebarRow {
                icon: Icons.videoCollection
                label: sidebar.texts.tabSeries
                objectName: "desktop-nav-3"
                selected: sidebar.selected === 3
                width: parent.width

                onTapped: sidebar.select(3)
            }
            DesktopSidebarLabel {
                text: sidebar.texts.sidebarLibrary
            }
            DesktopSidebarRow {
                icon: Icons.bookmark
                label: sidebar.texts.tabMyList
                objectName: "desktop-nav-6"
                selected: sidebar.selected === 6
                width: parent.width

                onTapped: sidebar.select(6)
            }
            DesktopSidebarRow {
                icon: Icons.download
                label: sidebar.texts.tabDownloads
                objectName: "desktop-nav-4"
                selected: sidebar.selected === 4
                width: parent.width

                onTapped: sidebar.select(4)
            }
            DesktopSidebarLabel {
                objectName: "desktop-recents-label"
                text: sidebar.texts.sidebarRecentlyOpened
                visible: sidebar.model.recents.count > 0
            }
            Repeater {
                model: sidebar.model.recents

                // Qt 6.4's qmllint does not see a delegate's enclosing ids.
                // qmllint disable unqualified
                delegate: DesktopRecentRow {
                    required property string detail
                    required property string image
                    required property int index
                    required property string accessibleLabel
                    required property string name
                    required property bool resume
                    required resumeItem

                    detailText: detail
                    feedback: sidebar.model.removal
                    imageUrl: image
                    label: accessibleLabel
                    nameText: name
                    objectName: "desktop-recent-" + index
                    resumes: resume
                    texts: sidebar.texts
                    width: parent ? parent.width : 0

                    onTapped: sidebar.model.openRecent(index)
                }
                // qmllint enable unqualified
            }
        }
    }
    DesktopSidebarRow {
        id: settingsRow

        anchors.bottom: card.visible ? card.top : parent.bottom
        anchors.bottomMargin: 6
        icon: Icons.tune
        label: sidebar.texts.tabSettings
        objectName: "desktop-nav-5"
        selected: sidebar.selected === 5
        width: parent.width - 1

        onTapped: sidebar.select(5)
    }
    DesktopSourceCard {
        id: card

        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        model: sidebar.model
        status: sidebar.status
        texts: sidebar.texts
        visible: sidebar.model.hasSource
        width: parent.width - 21
        x: 10

        onSwitched: sidebar.select(0)
    }
}
