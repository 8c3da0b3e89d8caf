import QtQuick
import Oxlen
import QtQuick.Templates as T

// A list row: an optional leading glyph, the title and an optional subtitle, an optional trailing
// component. Selected rows are not tinted.
T.ItemDelegate {
    id: control

    property string glyph: ""
    readonly property listRowStyle rowStyle: control.theme.listRow
    property string subtitle: ""
    property Theme theme: AppTheme.current
    property Component trailing: null

    focusPolicy: Qt.StrongFocus
    implicitHeight: Math.max(control.rowStyle.minHeight, control.implicitContentHeight + 16)
    implicitWidth: 360
    leftPadding: control.rowStyle.horizontalPadding
    rightPadding: control.rowStyle.horizontalPadding

    background: Rectangle {
        color: control.down || control.hovered || control.visualFocus ? control.rowStyle.hover : control.rowStyle.selectedBackground
    }
    contentItem: ListRowContent {
        dimmed: !control.enabled
        glyph: control.glyph
        rowStyle: control.rowStyle
        subtitle: control.subtitle
        title: control.text
        trailing: control.trailing
    }

    Keys.onEnterPressed: control.clicked()
    Keys.onReturnPressed: control.clicked()
}
