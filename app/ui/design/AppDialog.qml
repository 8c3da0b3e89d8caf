import QtQuick
import Oxlen
import QtQuick.Templates as T

// A modal dialog frame: the surface colour, corners of 28, a title, the content.
T.Dialog {
    id: control

    readonly property surfaceStyle dialogStyle: control.theme.dialog
    property Theme theme: AppTheme.current

    anchors.centerIn: parent
    implicitHeight: Math.max(control.implicitBackgroundHeight, control.implicitHeaderHeight + control.implicitContentHeight + control.implicitFooterHeight + control.topPadding + control.bottomPadding)
    implicitWidth: Math.max(320, control.implicitContentWidth + control.leftPadding + control.rightPadding)
    modal: true
    padding: 24
    parent: T.Overlay.overlay
    topPadding: control.title !== "" ? 12 : 24

    // qmllint disable unqualified
    T.Overlay.modal: Rectangle {
        color: control.dialogStyle.barrier
    }
    // qmllint enable unqualified
    background: Rectangle {
        color: control.dialogStyle.background
        radius: control.dialogStyle.radius
    }
    header: StyledText {
        bottomPadding: 0
        leftPadding: 24
        rightPadding: 24
        text: control.title
        textStyle: control.theme.text.titleLarge
        topPadding: 24
        visible: control.title !== ""
        wrapMode: Text.Wrap
    }
}
