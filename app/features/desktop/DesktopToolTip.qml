import QtQuick
import Oxlen
import QtQuick.Templates as T

// The tooltip of the desktop's icon buttons and fields: a small dark label below its item.
T.ToolTip {
    id: tip

    bottomPadding: 5
    delay: 600
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height + 4 : 0

    background: Rectangle {
        border.color: DesktopTokens.cardBorder
        border.width: 1
        color: DesktopTokens.menuFill
        radius: 5
    }
    contentItem: StyledText {
        text: tip.text
        textStyle: DesktopTokens.style({
                "color": DesktopTokens.secondaryText,
                "size": 12
            })
    }
}
