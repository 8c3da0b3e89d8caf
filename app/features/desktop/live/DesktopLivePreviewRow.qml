import QtQuick

// The preview at its size and, when there is room and data, the guide box beside it.
Item {
    id: row

    property Component guideBox: null
    required property real previewHeight
    required property Component previewBox
    required property real previewWidth

    implicitHeight: row.previewHeight

    Loader {
        height: row.previewHeight
        sourceComponent: row.previewBox
        width: row.previewWidth
    }
    Loader {
        active: row.guideBox !== null
        height: row.previewHeight
        sourceComponent: row.guideBox
        width: Math.min(360, row.width - row.previewWidth - 16)
        x: row.previewWidth + 16
    }
}
