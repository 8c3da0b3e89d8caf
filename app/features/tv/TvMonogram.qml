import QtQuick
import Oxlen

// A channel without a logo: its initials on a gradient whose hue follows its name.
Rectangle {
    id: root

    property string label
    property string language: "en"

    border.color: Qt.rgba(1, 1, 1, 0.08)
    border.width: 1
    objectName: "tv-monogram"
    radius: 6

    gradient: Gradient {
        orientation: Gradient.Vertical

        GradientStop {
            color: TvFormat.monogramTopLeft(root.label)
            position: 0
        }
        GradientStop {
            color: TvFormat.monogramBottomRight(root.label)
            position: 1
        }
    }

    Item {
        id: inner

        anchors.fill: parent
        anchors.bottomMargin: root.height * 0.14
        anchors.leftMargin: root.width * 0.12
        anchors.rightMargin: root.width * 0.12
        anchors.topMargin: root.height * 0.14

        Text {
            id: initials

            anchors.centerIn: parent
            color: Qt.rgba(1, 1, 1, 0.92)
            font.bold: true
            font.letterSpacing: 0.5
            font.pixelSize: Math.max(1, root.height * 0.46)
            lineHeight: 1.0
            objectName: "tv-monogram-initials"
            scale: initials.implicitWidth > inner.width || initials.implicitHeight > inner.height ? Math.min(inner.width / Math.max(1, initials.implicitWidth), inner.height / Math.max(1, initials.implicitHeight)) : 1
            text: TvFormat.monogramInitials(root.label, root.language)
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
        }
    }
}
