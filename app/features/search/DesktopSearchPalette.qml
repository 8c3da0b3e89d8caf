import QtQuick
import Oxlen

// The search palette over the shell: a barrier that closes it, and a card at the top centre with
// the field, the tabs with their counts, the grouped hits and the key hints. Fades in in 120 ms.
Item {
    id: searchPalette

    required property SearchPaletteModel model
    required property AppTexts texts

    anchors.fill: parent
    opacity: 0

    Component.onCompleted: {
        searchPalette.opacity = 1;
        field.forceActiveFocus();
    }

    Behavior on opacity {
        NumberAnimation {
            duration: 120
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#CC08090C"

        MouseArea {
            anchors.fill: parent

            onClicked: searchPalette.model.close()
        }
    }
    Rectangle {
        id: card

        readonly property real listHeight: searchPalette.model.rows === 0 ? 170 : Math.min(16 + 36 * searchPalette.model.headers + 56 * searchPalette.model.rows, Math.max(300, Math.min(searchPalette.height - 100, 640)) - 150)

        Accessible.name: searchPalette.texts.searchPaletteHint
        anchors.horizontalCenter: parent.horizontalCenter
        border.color: DesktopTokens.cardBorder
        border.width: 1
        color: DesktopTokens.dialogFill
        height: column.implicitHeight
        objectName: "desktop-search-palette"
        radius: 12
        width: Math.min(searchPalette.width - 48, 720)
        y: 70

        // Taps on the card stay with the field.
        MouseArea {
            anchors.fill: parent

            onPressed: field.forceActiveFocus()
        }
        Column {
            id: column

            width: parent.width

            Item {
                height: 56
                width: parent.width

                Icon {
                    id: glyph

                    anchors.left: parent.left
                    anchors.leftMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    color: DesktopTokens.hintText
                    glyph: Icons.search
                    size: 18
                }
                TextInput {
                    id: field

                    anchors.left: glyph.right
                    anchors.leftMargin: 12
                    anchors.right: esc.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    clip: true
                    color: DesktopTokens.text
                    focus: true
                    font.pixelSize: 15
                    objectName: "desktop-search-field"

                    Keys.onPressed: event => {
                        event.accepted = searchPalette.model.key(event.key, event.isAutoRepeat);
                    }
                    onTextEdited: searchPalette.model.textChanged(field.text)

                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: searchPalette.texts.searchPaletteHint
                        textStyle: DesktopTokens.style({
                                "color": DesktopTokens.hintText,
                                "size": 15
                            })
                        visible: field.text.length === 0
                    }
                }
                DesktopPressable {
                    id: esc

                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    height: 22
                    label: searchPalette.texts.actionClose
                    objectName: "desktop-search-esc"
                    width: 34

                    onTapped: searchPalette.model.close()

                    Rectangle {
                        anchors.fill: parent
                        border.color: DesktopTokens.quietBorder
                        color: "transparent"
                        radius: 4

                        StyledText {
                            anchors.centerIn: parent
                            text: "esc"
                            textStyle: DesktopTokens.style({
                                    "color": DesktopTokens.hintText,
                                    "size": 10
                                })
                        }
                    }
                }
            }
            // The four tabs stay; a new query only changes what they say.
            Row {
                id: tabsRow

                readonly property var tabs: searchPalette.model.tabs

                leftPadding: 14
                spacing: 6

                Repeater {
                    model: 4

                    delegate: DesktopPressable {
                        id: tabChip

                        required property int index
                        // qmllint disable unqualified
                        readonly property var modelData: tabsRow.tabs[tabChip.index]
                        // qmllint enable unqualified

                        height: 30
                        label: tabChip.modelData.hasCount ? tabChip.modelData.label + ", " + tabChip.modelData.count : tabChip.modelData.label
                        objectName: "desktop-search-tab-" + tabChip.modelData.tab
                        selected: tabChip.modelData.selected
                        width: tabRow.implicitWidth + 20

                        // qmllint disable unqualified
                        onTapped: {
                            searchPalette.model.setTab(tabChip.modelData.tab);
                            field.forceActiveFocus();
                        }
                        // qmllint enable unqualified

                        Rectangle {
                            anchors.fill: parent
                            color: tabChip.selected ? "#2B2029" : "transparent"
                            radius: 6
                        }
                        Row {
                            id: tabRow

                            anchors.centerIn: parent
                            spacing: 6

                            Text {
                                color: tabChip.selected ? DesktopTokens.accentText : DesktopTokens.secondaryText
                                font.pixelSize: 12
                                lineHeight: 15
                                lineHeightMode: Text.FixedHeight
                                text: tabChip.modelData.label
                                textFormat: Text.PlainText
                            }
                            Text {
                                color: DesktopTokens.hintText
                                font.pixelSize: 11
                                lineHeight: 13.75
                                lineHeightMode: Text.FixedHeight
                                objectName: "desktop-search-count-" + tabChip.modelData.tab
                                text: String(tabChip.modelData.count)
                                textFormat: Text.PlainText
                                visible: tabChip.modelData.hasCount
                            }
                        }
                    }
                }
            }
            Item {
                height: card.listHeight
                width: parent.width

                EmptyState {
                    anchors.fill: parent
                    glyph: searchPalette.model.hasQuery ? Icons.searchOff : Icons.search
                    message: searchPalette.model.hasQuery ? searchPalette.texts.searchNoResultBody : searchPalette.texts.searchPromptBody
                    objectName: searchPalette.model.hasQuery ? "desktop-search-no-result" : "desktop-search-prompt"
                    title: searchPalette.model.hasQuery ? searchPalette.texts.searchNoResultTitle : searchPalette.texts.searchPromptTitle
                    visible: searchPalette.model.rows === 0
                }
                ListView {
                    id: list

                    anchors.bottomMargin: 10
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    model: searchPalette.model.entries
                    objectName: "desktop-search-list"
                    visible: searchPalette.model.rows > 0

                    // qmllint disable unqualified
                    delegate: Loader {
                        id: entry

                        required property string badge
                        required property string countText
                        required property bool header
                        required property string imageUrl
                        required property string itemId
                        required property string kind
                        required property string label
                        required property string meta
                        required property string richTitle
                        required property int row
                        required property bool selected
                        required property string tab
                        required property string title

                        sourceComponent: entry.header ? headerView : rowView
                        width: list.width

                        Component {
                            id: headerView

                            DesktopSearchGroupHeader {
                                countText: entry.countText
                                label: entry.label
                                linked: searchPalette.model.tab === "all"

                                onSeeAll: {
                                    searchPalette.model.setTab(entry.tab);
                                    field.forceActiveFocus();
                                }
                            }
                        }
                        Component {
                            id: rowView

                            DesktopSearchRow {
                                badge: entry.badge
                                imageUrl: entry.imageUrl
                                live: entry.kind === "live"
                                meta: entry.meta
                                objectName: "desktop-search-row-" + entry.itemId
                                richTitle: entry.richTitle
                                selected: entry.selected
                                title: entry.title

                                onHovering: searchPalette.model.hover(entry.row)
                                onTapped: searchPalette.model.choose(entry.row)
                            }
                        }
                    }
                    // qmllint enable unqualified

                    Connections {
                        function onJumpToTop() {
                            list.contentY = 0;
                        }
                        function onRevealRow(row: int) {
                            list.contentY = searchPalette.model.reveal(row, list.contentY, list.height);
                        }

                        target: searchPalette.model
                    }
                }
            }
            Row {
                bottomPadding: 12
                leftPadding: 18
                spacing: 14
                topPadding: 4

                Repeater {
                    model: [["↑ ↓", searchPalette.texts.searchHintSelect], ["↵", searchPalette.texts.searchHintOpen], ["esc", searchPalette.texts.searchHintClose]]

                    delegate: Row {
                        id: hint

                        required property var modelData

                        spacing: 6

                        StyledText {
                            text: hint.modelData[0]
                            textStyle: DesktopTokens.style({
                                    "color": DesktopTokens.secondaryText,
                                    "size": 11
                                })
                        }
                        StyledText {
                            text: hint.modelData[1]
                            textStyle: DesktopTokens.style({
                                    "color": DesktopTokens.hintText,
                                    "size": 11
                                })
                        }
                    }
                }
            }
        }
    }
}
