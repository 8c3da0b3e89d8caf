import QtQuick
import Oxlen

// The featured movie: its artwork behind a gradient that keeps the left side readable, the kicker,
// the serif title sized by its length, the meta line, "Watch" (inert without an address) and the
// My list button.
Item {
    id: hero

    property string imageUrl
    property bool inList: false
    property int letterSpacing: 8
    property string meta
    required property AppTexts texts
    property string title
    property int titleSize: 38
    property bool watchable: true

    signal toggleList
    signal watch

    implicitHeight: Math.max(192, content.implicitHeight + 48)

    Item {
        anchors.fill: parent
        clip: true

        DesktopArt {
            anchors.fill: parent
            cacheWidth: 1200
            imageUrl: hero.imageUrl
            monogramSize: 120
            radius: 9
            title: hero.title
        }
        Rectangle {
            anchors.fill: parent
            radius: 9

            gradient: Gradient {
                orientation: Gradient.Horizontal

                GradientStop {
                    color: Qt.rgba(0.03, 0.03, 0.04, 0.95)
                    position: 0
                }
                GradientStop {
                    color: Qt.rgba(0.03, 0.03, 0.04, 0.95)
                    position: 0.4
                }
                GradientStop {
                    color: Qt.rgba(0.03, 0.03, 0.04, 0.8)
                    position: 0.7
                }
                GradientStop {
                    color: Qt.rgba(0.03, 0.03, 0.04, 0.2)
                    position: 1
                }
            }
        }
    }
    Column {
        id: content

        anchors.left: parent.left
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.top: parent.top
        anchors.topMargin: 24

        StyledText {
            text: hero.texts.homeDiscoverTonight
            textStyle: DesktopTokens.style({
                    "color": "#d8c3a0",
                    "letterSpacing": 2,
                    "size": 11
                })
        }
        Item {
            height: 10
            width: 1
        }
        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 2
            objectName: "desktop-hero-title"
            text: hero.title
            textFormat: Text.PlainText
            textStyle: DesktopTokens.serif(hero.titleSize, {
                    "letterSpacing": hero.letterSpacing
                })
            width: Math.min(560, content.width)
            wrapMode: Text.Wrap
        }
        Item {
            height: 8
            visible: hero.meta.length > 0
            width: 1
        }
        StyledText {
            text: hero.meta
            textFormat: Text.PlainText
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.secondaryText,
                    "size": 12
                })
            visible: hero.meta.length > 0
        }
        Item {
            height: 16
            width: 1
        }
        Row {
            spacing: 8

            DesktopPressable {
                enabled: hero.watchable
                height: Math.max(36, watchRow.implicitHeight)
                label: hero.texts.actionWatch
                objectName: "desktop-hero-watch"
                width: watchRow.implicitWidth + 32

                onTapped: hero.watch()

                Rectangle {
                    anchors.fill: parent
                    color: DesktopTokens.accent
                    opacity: hero.watchable ? 1 : 0.5
                    radius: 5
                }
                Row {
                    id: watchRow

                    anchors.centerIn: parent
                    spacing: 4

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        color: "white"
                        glyph: Icons.play
                        size: 17
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: hero.texts.actionWatch
                        textStyle: DesktopTokens.style({
                                "color": "white",
                                "size": 12,
                                "weight": 600
                            })
                    }
                }
            }
            DesktopPressable {
                height: Math.max(40, listRow.implicitHeight)
                label: hero.inList ? hero.texts.myListIn : hero.texts.myListAdd
                objectName: "desktop-hero-list"
                width: Math.max(48, listRow.implicitWidth + 16)

                onTapped: hero.toggleList()

                Row {
                    id: listRow

                    anchors.centerIn: parent
                    spacing: 4

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        color: DesktopTokens.text
                        glyph: hero.inList ? Icons.check : Icons.add
                        size: 17
                    }
                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: hero.inList ? hero.texts.myListIn : hero.texts.myListAdd
                        textStyle: DesktopTokens.style({
                                "size": 12
                            })
                    }
                }
            }
        }
    }
}
