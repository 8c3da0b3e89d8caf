import QtQuick
import Oxlen

// The details block of a compact detail screen: three shimmering lines while the details load;
// then the description and the credits, or nothing at all when there is nothing to tell.
Column {
    id: root

    property var credits: []
    property string description
    property bool hasInfo: false
    property bool loading: false
    required property AppTexts texts
    property Theme theme: AppTheme.current

    spacing: 8
    topPadding: root.loading || root.hasInfo ? 18 : 0

    Column {
        Accessible.name: root.texts.detailLoading
        Accessible.role: Accessible.StaticText
        objectName: "catalog-details-loading"
        spacing: 8
        visible: root.loading
        width: root.width

        SkeletonLoader {
            height: 12
            width: parent.width
        }
        SkeletonLoader {
            height: 12
            width: parent.width
        }
        SkeletonLoader {
            height: 12
            width: 160
        }
    }
    ExpandableDescription {
        text: root.description
        texts: root.texts
        visible: !root.loading && root.hasInfo && root.description.length > 0
        width: root.width
    }
// Qt 6.4's qmllint does not see a delegate's enclosing ids.
// qmllint disable unqualified
    Repeater {
        model: !root.loading && root.hasInfo ? root.credits : []

        delegate: Text {
            required property var modelData

            color: root.theme.colors.onSurface
            elide: Text.ElideRight
            font: root.theme.text.bodyMedium.font
            maximumLineCount: 3
            objectName: "catalog-credit"
            text: "<font color=\"" + root.theme.colors.onSurfaceVariant + "\"><b>" + modelData.labelHtml + ": </b></font>" + modelData.valueHtml
            textFormat: Text.StyledText
            width: root.width
            wrapMode: Text.Wrap
        }
    }
// qmllint enable unqualified
}
