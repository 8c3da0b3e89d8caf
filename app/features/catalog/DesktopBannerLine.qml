import QtQuick
import Oxlen

// A status banner's sentence: one line that ends in an ellipsis where it does not fit, and can be
// selected and copied. While it has the focus (a selection is made) it holds the whole sentence,
// which scrolls with the selection; the cut form shares its start, so a click lands on the same
// character in both.
TextInput {
    id: line

    // The whole sentence, plain text.
    property string sentence

    clip: true
    color: DesktopTokens.text
    font.pixelSize: 12
    readOnly: true
    selectByMouse: true
    text: line.activeFocus ? line.sentence : metrics.elidedText

    TextMetrics {
        id: metrics

        elide: Text.ElideRight
        elideWidth: line.width
        font: line.font
        text: line.sentence
    }
}
