import QtQuick
import Oxlen

// A text in one of the theme's styles. Plain text always: outside data (names, descriptions)
// must never be read as markup.
Text {
    id: root

    property textStyle textStyle: AppTheme.current.text.bodyMedium

    color: root.textStyle.color
    font: root.textStyle.font
    lineHeight: root.textStyle.hasLineHeight ? root.textStyle.lineHeight : 1.0
    lineHeightMode: root.textStyle.hasLineHeight ? Text.FixedHeight : Text.ProportionalHeight
    textFormat: Text.PlainText
}
