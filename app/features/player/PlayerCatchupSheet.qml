import QtQuick
import QtQuick.Templates as T
import Oxlen

// The catch-up sheets ("Rewind" and "Past programmes"): a panel at the right edge with one row per
// choice, the chosen step marked; a click outside closes it.
Item {
    id: sheet

    required property PlayerCatchupSheets sheets

    objectName: "player-catchup-sheet"
    visible: sheet.sheets.shown !== PlayerCatchupSheets.None

    PlayerShownContent {
        anchors.fill: parent

        // qmllint disable unqualified
        sourceComponent: Item {
            MouseArea {
                anchors.fill: parent

                onClicked: sheet.sheets.dismiss()
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                anchors.top: parent.top
                color: "#f0101820"
                width: Math.min(360, sheet.width)

                MouseArea {
                    anchors.fill: parent
                }
                Text {
                    id: heading

                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.top: parent.top
                    anchors.topMargin: 20
                    color: "#ffffff"
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    objectName: "player-catchup-sheet-title"
                    text: sheet.sheets.title
                    textFormat: Text.PlainText
                }
                PlayerSpinner {
                    anchors.centerIn: parent
                    size: 28
                    visible: sheet.sheets.loading
                }
                ListView {
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: heading.bottom
                    anchors.topMargin: 12
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    model: sheet.sheets.rows
                    objectName: "player-catchup-sheet-rows"

                    delegate: T.ItemDelegate {
                        id: row

                        required property int index
                        required property var modelData

                        focusPolicy: Qt.StrongFocus
                        implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
                        leftPadding: 20
                        objectName: "player-catchup-row-" + row.index
                        rightPadding: 20
                        width: ListView.view.width

                        background: Rectangle {
                            color: row.down || row.hovered ? "#26ffffff" : "transparent"
                        }
                        contentItem: Row {
                            spacing: 12

                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: row.availableWidth - 32

                                Text {
                                    color: "#ffffff"
                                    elide: Text.ElideRight
                                    font.pixelSize: 15
                                    font.weight: row.modelData.selected ? Font.DemiBold : Font.Normal
                                    text: row.modelData.label
                                    textFormat: Text.PlainText
                                    width: parent.width
                                }
                                Text {
                                    color: "#b3ffffff"
                                    font.pixelSize: 13
                                    text: row.modelData.subtitle
                                    textFormat: Text.PlainText
                                    visible: text.length > 0
                                }
                            }
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                color: "#ffffff"
                                glyph: Icons.check
                                size: 20
                                visible: row.modelData.selected
                            }
                        }

                        Keys.onEnterPressed: row.clicked()
                        Keys.onReturnPressed: row.clicked()
                        onClicked: sheet.sheets.choose(row.index)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
