import QtQuick
import Oxlen

// My list on a compact detail screen: "In my list" with a check or "Add to list" with a plus;
// pressing it runs the list flow (the picker when lists exist, else the toggle with its toasts).
OutlinedButton {
    id: root

    required property bool inList
    required property string label

    glyph: root.inList ? Icons.check : Icons.add
    objectName: "catalog-watchlist"
    text: root.label
}
