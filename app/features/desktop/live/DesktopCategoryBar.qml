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
    DesktopMoreCategories {
        id: more

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        counts: {
            const map = {};
            for (let i = bar.visibleCount; i < bar.groups.length; ++i)
                map[bar.groups[i].key] = bar.groups[i].count;
            return map;
        }
        // A selected group only the menu reaches names the button.
        currentLabel: bar.overflowSelectedIndex >= 0 ? bar.groups[bar.overflowSelectedIndex].label : ""
        groups: bar.groups.slice(bar.visibleCount).map(g => g.key)
        labels: bar.groups.slice(bar.visibleCount).map(g => g.label)
        selectedGroup: bar.selected === undefined ? null : bar.selected
        texts: bar.texts
        visible: bar.visibleCount < bar.groups.length

        onChosen: group => bar.chosen(group)
        onMenuOpenChanged: open => bar.menuOpenChanged(open)
    }
}
