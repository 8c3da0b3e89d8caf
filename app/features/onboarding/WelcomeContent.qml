import QtQuick
import Oxlen

// The welcome content: the language chip, the brand panel, the tagline, "Get started", "Try the
// demo" while no source is active, and the notice that the player provides no content.
Column {
    id: welcome

    required property WelcomeScreenState model
    required property AppTexts texts
    readonly property Theme theme: DesktopTheme.form(AppTheme.current)

    objectName: "welcome"
    spacing: 20

    Item {
        height: chip.implicitHeight
        width: parent.width

        LanguageChip {
            id: chip

            anchors.right: parent.right
            model: welcome.model
            texts: welcome.texts
        }
    }
    Rectangle {
        Accessible.name: "OXLEN IPTV PLAYER"
        Accessible.role: Accessible.Graphic
        color: AppTheme.current.tokens.brand.backdrop
        height: 200
        objectName: "add-source-header"
        radius: 16
        width: parent.width

        Column {
            anchors.centerIn: parent
            spacing: 12

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: DesktopTokens.text
                font.letterSpacing: 6
                font.pixelSize: 44
                font.weight: Font.Bold
                text: "OXLEN"
                textFormat: Text.PlainText
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                color: AppTheme.current.tokens.brand.primary
                height: 3
                radius: 1.5
                width: 56
            }
        }
    }
    StyledText {
        objectName: "welcome-tagline"
        text: welcome.texts.welcomeTagline
        textStyle: DesktopTokens.style({
                "size": 15,
                "color": DesktopTokens.secondaryText
            })
        width: parent.width
        wrapMode: Text.Wrap
    }
    FilledButton {
        id: getStarted

        readonly property real startTextWidth: startMetrics.advanceWidth

        objectName: "welcome-get-started"
        text: welcome.texts.welcomeGetStarted
        theme: welcome.theme
        width: parent.width

        // The text, then a forward arrow.
        contentItem: Item {
            implicitHeight: 24
            implicitWidth: 160

            StyledText {
                anchors.centerIn: parent
                text: getStarted.text
                textStyle: getStarted.buttonStyle.text.withColor(getStarted.contentColor)
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                color: getStarted.contentColor
                glyph: Icons.arrowForward
                size: 18
                x: parent.width / 2 + getStarted.startTextWidth / 2 + 8
            }
        }

        onClicked: welcome.model.showForm()
    }
    OutlinedButton {
        enabled: !welcome.model.busy
        objectName: "welcome-try-demo"
        text: welcome.texts.welcomeTryDemo
        theme: welcome.theme
        visible: welcome.model.demoOffered
        width: parent.width

        onClicked: welcome.model.tryDemo()
    }
    TextMetrics {
        id: startMetrics

        font: getStarted.buttonStyle.text.font
        text: getStarted.text
    }
    Rectangle {
        color: DesktopTokens.quietBorder
        height: 1
        width: parent.width
    }
    StyledText {
        objectName: "welcome-notice"
        text: welcome.texts.welcomeNotice
        textStyle: DesktopTokens.style({
                "size": 13,
                "color": DesktopTokens.secondaryText
            })
        width: parent.width
        wrapMode: Text.Wrap
    }
}
