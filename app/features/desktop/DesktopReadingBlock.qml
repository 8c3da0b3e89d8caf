import QtQuick
import Oxlen

// One titled paragraph of a reading page: the title (when set) in the desktop style at weight
// 600, a small gap, then the body in grey at 12.5 px with a line height of 1.5, always whole. The
// body's text can be selected through the page's selection area.
Column {
    id: block

    property string body
    property string title

    // The body for the rich-text view: the line height is the one thing plain text cannot carry.
    function paragraph(text: string): string {
        const escaped = text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>");
        return "<p style=\"margin:0; line-height:150%\">" + escaped + "</p>";
    }

    width: parent ? parent.width : implicitWidth

    StyledText {
        objectName: "desktop-reading-title"
        text: block.title
        textStyle: DesktopTokens.style({
                "weight": 600
            })
        visible: block.title !== ""
        width: parent.width
        wrapMode: Text.Wrap
    }
    Item {
        height: 6
        objectName: "desktop-reading-gap"
        visible: block.title !== ""
        width: 1
    }
    TextEdit {
        id: text

        // What the page's selection area selects in: the plain text and its positions.
        readonly property string plainText: block.body

        Accessible.name: block.body
        Accessible.role: Accessible.StaticText
        activeFocusOnPress: false
        color: DesktopTokens.mutedText
        font: DesktopTokens.style({
                "size": 12.5
            }).font
        objectName: "desktop-reading-text"
        readOnly: true
        selectByMouse: false
        selectedTextColor: DesktopTokens.text
        selectionColor: Qt.alpha(DesktopTokens.accent, 0.45)
        text: block.paragraph(block.body)
        textFormat: TextEdit.RichText
        width: parent.width
        wrapMode: TextEdit.Wrap
    }
}
