import QtQuick
import Oxlen
import QtQuick.Templates as T

// One destination of the bottom navigation bar.
T.AbstractButton {
    id: control

    property string glyph
    property navigationBarStyle navStyle
    property bool selected: false

    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        Rectangle {
            color: control.selected ? control.navStyle.indicator : "transparent"
            height: control.navStyle.indicatorHeight
            radius: height / 2
            width: control.navStyle.indicatorWidth
            x: (parent.width - width) / 2
            y: 6

            Icon {
                anchors.centerIn: parent
                color: control.selected ? control.navStyle.selectedIcon : control.navStyle.icon
                glyph: control.glyph
                size: control.navStyle.iconSize
            }
        }
        StyledText {
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            text: control.text
            textStyle: control.selected ? control.navStyle.selectedLabel : control.navStyle.label
            width: parent.width
            y: 6 + control.navStyle.indicatorHeight + 4
        }
    }

    Keys.onEnterPressed: control.clicked()
    Keys.onReturnPressed: control.clicked()
}
