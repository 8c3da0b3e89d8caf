import QtQuick

// One section of the desktop settings page: its id (unique within the page, used in keys), its
// title, the glyph of its navigation entry and its rows, in order.
QtObject {
    // The glyph of the navigation entry (Icons.*).
    property string icon
    default property list<Item> rows
    property string sectionId
    property string title
}
