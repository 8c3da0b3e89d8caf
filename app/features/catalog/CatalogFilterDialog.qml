import QtQuick
import Oxlen
import QtQuick.Templates as T

// The filter dialog of a catalog: the filter sheet in a card at most 520 wide over the barrier;
// every choice applies at once, so closing it (Escape, a click outside) is all there is to do.
T.Popup {
    id: dialog

    required property CatalogFilterSheetModel sheet
    required property AppTexts texts

    anchors.centerIn: T.Overlay.overlay
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    focus: true
    height: Math.min(dialog.contentItem.implicitHeight, (parent ? parent.height : 600) * 0.85)
    modal: true
    objectName: "desktop-catalog-filter-dialog"
    padding: 0
    parent: T.Overlay.overlay
    width: Math.min(520, (parent ? parent.width : 568) - 48)

    T.Overlay.modal: Rectangle {
        color: "#CC08090C"
    }
    background: Rectangle {
        border.color: DesktopTokens.cardBorder
        border.width: 1
        color: DesktopTokens.dialogFill
        radius: 12
    }
    contentItem: CatalogFilterSheet {
        model: dialog.sheet
        texts: dialog.texts
    }
}
