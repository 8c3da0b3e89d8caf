import QtQuick
import Oxlen

// One toast: 16 px from the edges and below the top inset, at most 560 wide, at least 56 high. It
// fades and slides in over 250 ms, out the same way (neither with animations off); a tap
// dismisses it, a sideways swipe removes it.
Item {
    id: root

    objectName: "toast"

    readonly property color accentColor: root.isError ? root.theme.colors.onError : root.theme.colors.primary
    readonly property bool isError: root.toast !== null && root.toast.type === Toast.Error
    readonly property bool leaving: root.toast !== null && root.toast.phase !== Toast.Shown
    readonly property color textColor: root.isError ? root.theme.colors.onError : root.theme.colors.onSurface
    property Theme theme: AppTheme.current
    property Toast toast: null
    property real topInset: 0

    Component.onCompleted: {
        if (root.toast)
            root.toast.attached();
        entered.restart();
    }
    Component.onDestruction: {
        if (root.toast)
            root.toast.detached();
    }
    onLeavingChanged: {
        if (root.leaving)
            leave.restart();
    }

    SoftShape {
        color: Qt.rgba(0, 0, 0, 0.15)
        cornerRadius: 16
        height: box.height + 2 * outset
        opacity: box.opacity
        sigma: 9
        strokeWidth: 0
        width: box.width + 2 * outset
        x: box.x - outset
        y: box.y + 4 - outset
    }
    Rectangle {
        id: box

        readonly property real restingY: root.topInset + 16

        Accessible.name: root.toast ? root.toast.message : ""
        Accessible.role: Accessible.AlertMessage
        color: root.isError ? root.theme.colors.error : root.theme.colors.surfaceContainerHigh
        height: Math.max(56, content.implicitHeight + 32)
        opacity: 0
        radius: 16
        width: Math.min(560, root.width - 32)
        x: (root.width - width) / 2 + drag.translation.x
        y: box.restingY

        Row {
            id: content

            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            x: 20

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: root.toast && root.toast.type === Toast.Success ? (root.theme.dark ? "#ff4ade80" : "#ff176b3f") : root.accentColor
                glyph: root.toast && root.toast.type === Toast.Success ? Icons.checkCircle : root.isError ? Icons.error : Icons.info
                size: 24
            }
            StyledText {
                anchors.verticalCenter: parent.verticalCenter
                color: root.textColor
                text: root.toast ? root.toast.message : ""
                textStyle: root.theme.text.bodyMedium.withWeight(500)
                width: box.width - 40 - 24 - 14 - (action.visible ? action.width + 8 : 0)
                wrapMode: Text.Wrap
            }
            TextButton {
                id: action

                anchors.verticalCenter: parent.verticalCenter
                buttonStyle: {
                    const s = root.theme.textButton;
                    s.foreground = root.accentColor;
                    s.text = s.text.withColor(root.accentColor);
                    return s;
                }
                text: root.toast ? root.toast.actionLabel : ""
                visible: root.toast !== null && root.toast.hasAction

                onClicked: root.toast.runAction()
            }
        }
        TapHandler {
            onTapped: root.toast.dismiss()
        }
        DragHandler {
            id: drag

            target: null
            xAxis.enabled: true
            yAxis.enabled: false

            onActiveChanged: {
                if (!drag.active && Math.abs(drag.translation.x) > box.width * 0.3)
                    root.toast.swiped();
            }
        }
    }
    ParallelAnimation {
        id: entered

        NumberAnimation {
            duration: root.toast && root.toast.animated ? 250 : 0
            easing.type: Easing.OutQuad
            from: 0
            property: "opacity"
            target: box
            to: 1
        }
        NumberAnimation {
            duration: root.toast && root.toast.animated ? 250 : 0
            easing.type: Easing.OutCubic
            from: root.toast && root.toast.animated ? box.restingY - box.height : box.restingY
            property: "y"
            target: box
            to: box.restingY
        }
    }
    ParallelAnimation {
        id: leave

        NumberAnimation {
            duration: root.toast && root.toast.animated ? 250 : 0
            easing.type: Easing.InQuad
            property: "opacity"
            target: box
            to: 0
        }
        NumberAnimation {
            duration: root.toast && root.toast.animated ? 250 : 0
            easing.type: Easing.InCubic
            property: "y"
            target: box
            to: root.toast && root.toast.animated ? box.restingY - box.height : box.restingY
        }
    }
}
