import QtQuick
import Oxlen

// The head of a detail page: the poster at the left; at its right, bottom-aligned with it, the
// eyebrow, the title sized by its length, the meta row with the quality tag and the rating, the
// description and credits (or three placeholder lines while the details load), the page's
// actions and its footer.
Item {
    id: header

    // The page's buttons, laid out in a wrapping row.
    default property alias actions: actionRow.data
    property var credits: []
    property string description
    property string eyebrow
    property Component footer: null
    property string imageUrl
    property bool loading: false
    property var meta: []
    property string name
    property string quality
    property string rating
    required property AppTexts texts
    property string title
    property int titleLetterSpacing: 8
    property int titlePixelSize: 44

    implicitHeight: Math.max(poster.height, column.implicitHeight)

    Item {
        id: poster

        Accessible.name: header.name
        Accessible.role: Accessible.Graphic
        anchors.bottom: parent.bottom
        height: 330
        objectName: "desktop-detail-poster"
        width: 220

        // A deep shadow under the poster.
        // qmllint disable unqualified
        Repeater {
            model: 4

            Rectangle {
                required property int index

                anchors.fill: parent
                anchors.margins: -(index + 1) * 3
                anchors.topMargin: -(index + 1) * 1
                color: Qt.rgba(0, 0, 0, 0.12)
                radius: 8 + (index + 1) * 3
            }
        }
        // qmllint enable unqualified
        DesktopArt {
            anchors.fill: parent
            cacheWidth: 600
            imageUrl: header.imageUrl
            monogramSize: 64
            radius: 8
            showTitle: true
            title: header.name
        }
    }
    Column {
        id: column

        anchors.bottom: parent.bottom
        anchors.left: poster.right
        anchors.leftMargin: 32
        anchors.right: parent.right
        spacing: 0

        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-detail-eyebrow"
            text: header.eyebrow
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.accentText,
                    "letterSpacing": 2,
                    "size": 11,
                    "weight": 600
                })
            width: parent.width
        }
        StyledText {
            Accessible.role: Accessible.Heading
            elide: Text.ElideRight
            maximumLineCount: 2
            objectName: "desktop-detail-title"
            text: header.title
            textStyle: DesktopTokens.serif(header.titlePixelSize, {
                    "letterSpacing": header.titleLetterSpacing
                })
            topPadding: 8
            width: parent.width
            wrapMode: Text.Wrap
        }
        Flow {
            spacing: 10
            topPadding: 10
            width: parent.width

            // qmllint disable unqualified
            Repeater {
                model: header.meta

                StyledText {
                    required property int index
                    required property string modelData

                    text: (index > 0 ? "·  " : "") + modelData
                    textStyle: DesktopTokens.style({
                            "color": DesktopTokens.secondaryText,
                            "size": 13
                        })
                }
            }
            // qmllint enable unqualified
            Rectangle {
                border.color: DesktopTokens.outlinedBorder
                border.width: 1
                color: "transparent"
                height: qualityText.implicitHeight + 4
                objectName: "desktop-detail-quality"
                radius: 3
                visible: header.quality !== ""
                width: qualityText.implicitWidth + 10

                StyledText {
                    id: qualityText

                    anchors.centerIn: parent
                    text: header.quality
                    textStyle: DesktopTokens.style({
                            "color": DesktopTokens.secondaryText,
                            "size": 10,
                            "weight": 600
                        })
                }
            }
            Row {
                objectName: "desktop-detail-rating"
                spacing: 4
                visible: header.rating !== ""

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#f5c518"
                    glyph: Icons.star
                    size: 15
                }
                StyledText {
                    objectName: "desktop-detail-rating-text"
                    text: header.rating
                    textStyle: DesktopTokens.style({
                            "color": DesktopTokens.text,
                            "size": 13
                        })
                }
            }
        }
        Item {
            height: 16
            width: 1
        }
        Column {
            Accessible.name: header.texts.detailLoading
            Accessible.role: Accessible.StaticText
            objectName: "desktop-detail-skeleton"
            spacing: 10
            visible: header.loading

            // qmllint disable unqualified
            Repeater {
                model: [560, 480, 220]

                SkeletonLoader {
                    required property int modelData

                    cornerRadius: 4
                    height: 12
                    width: Math.min(modelData, column.width)
                }
            }
            // qmllint enable unqualified
        }
        Column {
            spacing: 8
            visible: !header.loading
            width: Math.min(640, parent.width)

            DesktopExpandableText {
                text: header.description
                texts: header.texts
                visible: header.description !== ""
                width: parent.width
            }
            // qmllint disable unqualified
            Repeater {
                model: header.credits

                Row {
                    id: credit

                    required property var modelData

                    objectName: "desktop-detail-credit-" + credit.modelData.label
                    width: parent.width

                    StyledText {
                        id: creditLabel

                        text: credit.modelData.label + ": "
                        textStyle: DesktopTokens.style({
                                "color": DesktopTokens.mutedText,
                                "size": 13,
                                "weight": 700
                            })
                    }
                    StyledText {
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        text: credit.modelData.value
                        textStyle: DesktopTokens.style({
                                "color": DesktopTokens.secondaryText,
                                "size": 13
                            })
                        width: credit.width - creditLabel.width
                        wrapMode: Text.Wrap
                    }
                }
            }
            // qmllint enable unqualified
        }
        Item {
            height: 18
            width: 1
        }
        Flow {
            id: actionRow

            spacing: 10
            width: parent.width
        }
        Loader {
            active: header.footer !== null
            sourceComponent: header.footer
            width: parent.width
        }
    }
}
