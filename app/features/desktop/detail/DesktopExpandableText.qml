import QtQuick
import Oxlen

// A description limited to a few lines with "more" and "Show less". A hidden copy limited to the
// same lines tells whether the text exceeds them, so the toggle stays while expanded; a new text
// collapses it again.
Item {
    id: root

    property bool expanded: false
    property int maxLines: 3
    property string text
    required property AppTexts texts

    readonly property textStyle bodyStyle: DesktopTokens.style({
            "color": DesktopTokens.secondaryText,
            "size": 13
        })

    implicitHeight: shown.height + (toggle.visible ? toggle.height + 4 : 0)

    onTextChanged: root.expanded = false

    StyledText {
        id: measure

        elide: Text.ElideRight
        lineHeight: 1.6
        lineHeightMode: Text.ProportionalHeight
        maximumLineCount: root.maxLines
        text: root.text
        textStyle: root.bodyStyle
        visible: false
        width: root.width
        wrapMode: Text.Wrap
    }
    StyledText {
        id: shown

        elide: Text.ElideRight
        lineHeight: 1.6
        lineHeightMode: Text.ProportionalHeight
        maximumLineCount: root.expanded ? 100000 : root.maxLines
        objectName: "desktop-detail-description"
        text: root.text
        textStyle: root.bodyStyle
        width: root.width
        wrapMode: Text.Wrap
    }
    DesktopPressable {
        id: toggle

        anchors.top: shown.bottom
        anchors.topMargin: 4
        height: toggleText.implicitHeight
        label: toggleText.text
        objectName: "desktop-detail-more"
        visible: measure.truncated
        width: toggleText.implicitWidth

        onTapped: root.expanded = !root.expanded

        StyledText {
            id: toggleText

            text: root.expanded ? root.texts.showLess : root.texts.detailMore
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.accentText,
                    "size": 13,
                    "weight": 500
                })
        }
    }
}
