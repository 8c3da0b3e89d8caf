import QtQuick
import Oxlen

// A group label of the sidebar: small grey capitals on one line.
StyledText {
    bottomPadding: 6
    elide: Text.ElideRight
    leftPadding: 22
    maximumLineCount: 1
    rightPadding: 18
    textStyle: DesktopTokens.style({
            "color": DesktopTokens.hintText,
            "letterSpacing": 1.2,
            "size": 10,
            "weight": 600
        })
    topPadding: 18
    width: parent ? parent.width : implicitWidth
}
