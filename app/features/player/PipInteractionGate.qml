import QtQuick

// Keeps its children offstage while `hidden` is set (the mini window's layers): not drawn, no
// pointer events, no key focus; shown as they were otherwise, their state kept.
Item {
    property bool hidden: false

    // Hidden alone, a child would keep its key focus (and its keys).
    enabled: !hidden
    visible: !hidden
}
