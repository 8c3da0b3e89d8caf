import QtQuick
import Oxlen

// "More categories": a tool face that opens the searchable category menu under it, right-aligned
// with it. The menu is modal over a transparent barrier that closes it, without animation; only a
// choice that differs from the selected category is reported.
DesktopPressable {
    id: more

    property bool includeAll: false
    // When set, shown in place of "More categories", and the face is active.
    property string currentLabel
    // A map from category to count, or null: no counts.
    property var counts: null
    required property var groups
    // The label of each category, in the groups' order; empty: the category itself.
    property var labels: []
    // The selected category; null: All.
    property var selectedGroup: null
    required property AppTexts texts
    property int totalCount: 0

    // The category chosen (null for All); only when it differs from `selectedGroup`.
    signal chosen(var group)
    signal menuOpenChanged(bool open)

    implicitHeight: face.implicitHeight
    implicitWidth: face.implicitWidth
    label: face.label
    objectName: "desktop-catalog-more"
    selected: more.currentLabel !== ""

    onTapped: {
        menu.active = true;
        (menu.item as DesktopCategoryMenu).open();
    }

    DesktopToolFace {
        id: face

        active: more.currentLabel !== ""
        anchors.fill: parent
        hovered: more.hovered
        label: more.currentLabel !== "" ? more.currentLabel : more.texts.categoryMore
        trailingIcon: Icons.expandMore
    }
    // Made at the first open, then kept: a head shows before anyone opens its menu.
    Loader {
        id: menu

        active: false

        // qmllint disable unqualified
        sourceComponent: DesktopCategoryMenu {
            id: categoryMenu

            anchorItem: more
            counts: more.counts
            groups: more.groups
            includeAll: more.includeAll
            labels: more.labels
            selectedGroup: more.selectedGroup
            texts: more.texts
            totalCount: more.totalCount

            onClosed: {
                more.menuOpenChanged(false);
                if (categoryMenu.picked && categoryMenu.pickedGroup !== more.selectedGroup && !(categoryMenu.pickedGroup === null && (more.selectedGroup === null || more.selectedGroup === undefined)))
                    more.chosen(categoryMenu.pickedGroup);
            }
            onOpened: more.menuOpenChanged(true)
        }
        // qmllint enable unqualified
    }
}
