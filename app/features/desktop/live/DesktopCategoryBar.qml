import QtQuick
import Oxlen

// The live tab's one-line category bar: All, My list, the saved lists that hold channels, the
// groups that fit, the rest under "More categories".
Item {
    id: bar

    // The chips' text as measured: medium 12 px.
    readonly property font chipFont: DesktopTokens.style({
            "size": 12,
            "weight": 500
        }).font
    // All, My list, then the saved lists: { key, label } each.
    required property var fixedChips
    required property var groupLabels
    // { key, label, count } each.
    required property var groups
    readonly property int overflowSelectedIndex: {
        for (let i = bar.visibleCount; i < bar.groups.length; ++i)
            if (bar.groups[i].key === bar.selected)
                return i;
        return -1;
    }
    property var selected: null
    required property AppTexts texts
    required property var fixedLabels
    readonly property int visibleCount: TvFormat.categorySplit(bar.fixedLabels, bar.groupLabels, bar.width, bar.chipFont)

    // The key of All: none (null or undefined, as it comes from C++).
    function isAll(key): bool {
        return key === undefined || key === null;
    }

    // A choice; null for All.
    signal chosen(var key)
    // The "More categories" popup opened or closed.
    signal menuOpenChanged(bool open)

    implicitHeight: 36
    objectName: "desktop-category-bar"

    Flickable {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: more.visible ? more.left : parent.right
        anchors.rightMargin: more.visible ? 2 : 0
        anchors.top: parent.top
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentWidth: chips.implicitWidth
        flickableDirection: Flickable.HorizontalFlick

        Row {
            id: chips

            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            // Qt 6.4's qmllint does not see a delegate's enclosing ids.
            // qmllint disable unqualified
            Repeater {
                model: bar.fixedChips

                DesktopCategoryChip {
                    id: fixedChip

                    required property var modelData

                    objectName: "desktop-category-chip"
                    selected: bar.isAll(fixedChip.modelData.key) ? bar.isAll(bar.selected) : fixedChip.modelData.key === bar.selected
                    text: fixedChip.modelData.label

                    onTapped: bar.chosen(fixedChip.modelData.key)
                }
            }
            Repeater {
                model: bar.visibleCount

                DesktopCategoryChip {
                    id: groupChip

                    required property int index

                    objectName: "desktop-category-chip"
                    selected: bar.groups[groupChip.index].key === bar.selected
                    text: bar.groups[groupChip.index].label

                    onTapped: bar.chosen(bar.groups[groupChip.index].key)
                }
            }
            // qmllint enable unqualified
        }
    }
    DesktopPressable {
        id: more

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: 30
        implicitWidth: moreRow.implicitWidth + 22
        label: moreText.text
        objectName: "desktop-live-more"
        selected: bar.overflowSelectedIndex >= 0
        visible: bar.visibleCount < bar.groups.length

        onTapped: menu.open()

        Rectangle {
            anchors.fill: parent
            border.color: DesktopTokens.cardBorder
            border.width: 1
            color: more.selected ? Qt.rgba(DesktopTokens.accent.r, DesktopTokens.accent.g, DesktopTokens.accent.b, 0.18) : more.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
            radius: height / 2
        }
        Row {
            id: moreRow

            anchors.centerIn: parent
            spacing: 4

            StyledText {
                id: moreText

                anchors.verticalCenter: parent.verticalCenter
                color: more.selected ? DesktopTokens.accentText : DesktopTokens.secondaryText
                maximumLineCount: 1
                text: bar.overflowSelectedIndex >= 0 ? bar.groups[bar.overflowSelectedIndex].label : bar.texts.categoryMore
                textStyle: DesktopTokens.style({
                        "size": 12,
                        "weight": 500
                    })
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: DesktopTokens.secondaryText
                glyph: Icons.expandMore
                size: 16
            }
        }
    }
    DesktopMoreCategories {
        id: menu

        first: bar.visibleCount
        groups: bar.groups
        selected: bar.selected
        texts: bar.texts
        x: bar.width - menu.width
        y: bar.height + 4

        onChosen: key => bar.chosen(key)
        onClosed: bar.menuOpenChanged(false)
        onOpened: bar.menuOpenChanged(true)
    }
}
