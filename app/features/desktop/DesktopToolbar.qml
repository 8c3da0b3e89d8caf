import QtQuick
import Oxlen

// The top bar of the shell's tabs and of every stacked page: a back button when the page can go
// back, the location title, and the search box that opens the search palette.
Item {
    id: toolbar

    // Shows the back button.
    property bool canGoBack: false
    required property AppTexts texts
    property string title

    signal back
    signal search

    implicitHeight: 66
    implicitWidth: 600

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: searchBox.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        DesktopPressable {
            id: backButton

            anchors.verticalCenter: parent.verticalCenter
            height: 34
            label: toolbar.texts.actionBack
            objectName: "desktop-back"
            visible: toolbar.canGoBack
            width: 34

            onTapped: toolbar.back()

            Rectangle {
                anchors.fill: parent
                color: backButton.hovered ? DesktopTokens.hoverFill : "transparent"
                radius: 8
            }
            Icon {
                anchors.centerIn: parent
                color: DesktopTokens.secondaryText
                glyph: Icons.arrowBack
                size: 20
            }
            DesktopToolTip {
                text: toolbar.texts.actionBack
                visible: backButton.hovered
            }
        }
        StyledText {
            Accessible.name: toolbar.title
            Accessible.role: Accessible.Heading
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-location"
            text: toolbar.title
            textStyle: DesktopTokens.style({
                    "size": 15,
                    "weight": 500
                })
            width: parent.width - (backButton.visible ? backButton.width + parent.spacing : 0)
        }
    }
    DesktopPressable {
        id: searchBox

        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        height: 36
        label: toolbar.texts.toolbarSearchHint
        objectName: "desktop-search-box"
        width: 260

        onTapped: toolbar.search()

        Rectangle {
            anchors.fill: parent
            border.color: searchBox.activeFocus ? DesktopTokens.accent : DesktopTokens.cardBorder
            border.width: 1
            color: searchBox.hovered ? Qt.lighter(DesktopTokens.menuFill, 1.1) : DesktopTokens.menuFill
            radius: 8
        }
        Icon {
            id: searchGlyph

            anchors.verticalCenter: parent.verticalCenter
            color: DesktopTokens.hintText
            glyph: Icons.search
            size: 18
            x: 10
        }
        StyledText {
            anchors.left: searchGlyph.right
            anchors.leftMargin: 8
            anchors.right: shortcut.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: toolbar.texts.toolbarSearchHint
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.hintText,
                    "size": 12
                })
        }
        StyledText {
            id: shortcut

            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: toolbar.texts.toolbarSearchShortcut
            textStyle: DesktopTokens.style({
                    "color": DesktopTokens.sidebarText,
                    "size": 11
                })
        }
    }
}
