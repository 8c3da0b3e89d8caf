import QtQuick
import Oxlen

// The filter dialog's content: watch status, downloaded only, minimum rating, decade and genre.
// Each chip applies at once; "Reset" clears everything while a criterion is in use.
Item {
    id: sheet

    required property CatalogFilterSheetModel model
    required property AppTexts texts

    // Taller than its dialog allows, the sections scroll.
    implicitHeight: 12 + titleRow.height + 8 + column.implicitHeight + 20
    implicitWidth: 520

    Row {
        id: titleRow

        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        height: 48
        y: 12

        StyledText {
            Accessible.role: Accessible.Heading
            anchors.verticalCenter: parent.verticalCenter
            text: sheet.texts.catalogFilter
            textStyle: DesktopTokens.style({
                    "size": 20,
                    "weight": 600
                })
            width: parent.width - reset.width
        }
        DesktopSmallButton {
            id: reset

            action: sheet.model.canReset ? function () {
                sheet.model.reset();
            } : null
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.restart
            label: sheet.texts.filterReset
            objectName: "desktop-filter-reset"
            opacity: sheet.model.canReset ? 1 : 0.4
        }
    }
    Flickable {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.top: titleRow.bottom
        anchors.topMargin: 8
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: column.implicitHeight

        Column {
            id: column

            spacing: 18
            width: parent.width

            Repeater {
                model: sheet.model.sections

                // qmllint disable unqualified
                delegate: Column {
                    id: section

                    required property int index
                    required property var modelData
                    readonly property string key: section.modelData.key

                    spacing: 8
                    width: column.width

                    StyledText {
                        Accessible.role: Accessible.Heading
                        text: section.modelData.title
                        textStyle: DesktopTokens.style({
                                "size": 13,
                                "weight": 600
                            })
                    }
                    Flow {
                        spacing: 8
                        width: parent.width

                        Repeater {
                            model: section.modelData.choices

                            delegate: DesktopChip {
                                required property int index
                                required property var modelData

                                objectName: "desktop-filter-" + section.key + "-" + index
                                selected: modelData.selected
                                text: modelData.label

                                onTapped: sheet.model.choose(section.key, index)
                            }
                        }
                    }
                    DesktopSwitchRow {
                        objectName: "desktop-filter-downloaded"
                        title: sheet.texts.filterDownloadedOnly
                        value: sheet.model.downloadedOnly
                        visible: section.key === "watch"
                        width: parent.width

                        onToggled: value => sheet.model.setDownloadedOnly(value)
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
