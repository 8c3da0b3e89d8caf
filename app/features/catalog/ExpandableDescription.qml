import QtQuick
import Oxlen

// A description of at most 5 lines with "Read more" while it needs more; expanded, all of it and
// "Show less". A hidden 5-line copy measures the overflow, so the toggle stays while expanded; a
// new text collapses it.
Column {
    id: root

    property bool expanded: false
    readonly property bool overflows: measure.truncated
    required property string text
    required property AppTexts texts
    property Theme theme: AppTheme.current

    spacing: 4

    onTextChanged: root.expanded = false

    StyledText {
        id: measure

        elide: Text.ElideRight
        maximumLineCount: 5
        text: root.text
        textFormat: Text.PlainText
        textStyle: root.theme.text.bodyMedium
        visible: false
        width: root.width
        wrapMode: Text.Wrap
    }
    StyledText {
        elide: root.expanded ? Text.ElideNone : Text.ElideRight
        maximumLineCount: root.expanded ? 100000 : 5
        objectName: "catalog-description"
        text: root.text
        textFormat: Text.PlainText
        textStyle: root.theme.text.bodyMedium
        width: root.width
        wrapMode: Text.Wrap
    }
    TextButton {
        objectName: "catalog-description-toggle"
        text: root.expanded ? root.texts.showLess : root.texts.readMore
        visible: root.overflows

        onClicked: root.expanded = !root.expanded
    }
}
