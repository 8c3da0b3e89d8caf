import QtQuick
import Oxlen
import QtQuick.Templates as T

// The active source at the foot of the sidebar: its name over its status and kind; a click opens
// the menu of saved sources above the card (switch to one, or update the active one).
DesktopPressable {
    id: card

    readonly property color healthColor: !card.status ? DesktopTokens.hintText : card.status.health === SourceStatusViewModel.Ok ? DesktopTokens.success : card.status.health === SourceStatusViewModel.Loading ? DesktopTokens.hintText : DesktopTokens.error
    required property DesktopSidebarViewModel model
    readonly property string statusText: (card.status ? card.status.label + " · " : "") + card.model.sourceKind
    property SourceStatusViewModel status: null
    required property AppTexts texts

    // A switch succeeded.
    signal switched

    // The card's choice, acted on while the card is still there.
    function choose(profileId: string) {
        card.model.chooseSource(profileId);
    }

    Accessible.description: card.statusText
    implicitHeight: 56
    label: card.texts.sourceChoose + ": " + card.model.sourceName
    objectName: "desktop-source-card"

    onTapped: menu.show()

    Rectangle {
        anchors.fill: parent
        border.color: DesktopTokens.cardBorder
        border.width: 1
        color: card.hovered ? DesktopTokens.hoverFill : "transparent"
        radius: 10
    }
    Rectangle {
        id: tile

        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.selectedFill
        height: 30
        radius: 7
        width: 30
        x: 10

        Icon {
            anchors.centerIn: parent
            color: DesktopTokens.accent
            glyph: Icons.playlist
            size: 16
        }
    }
    Column {
        anchors.left: tile.right
        anchors.leftMargin: 9
        anchors.right: chevron.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        StyledText {
            elide: Text.ElideRight
            maximumLineCount: 1
            objectName: "desktop-source-name"
            text: card.model.sourceName
            textStyle: DesktopTokens.style({
                    "size": 12,
                    "weight": 500
                })
            width: parent.width
        }
        Row {
            spacing: 0
            width: parent.width

            StyledText {
                color: card.healthColor
                objectName: "desktop-source-dot"
                text: "● "
                textStyle: DesktopTokens.style({
                        "size": 10
                    })
                visible: card.status !== null
            }
            StyledText {
                elide: Text.ElideRight
                maximumLineCount: 1
                objectName: "desktop-source-status"
                text: card.statusText
                textStyle: DesktopTokens.style({
                        "color": DesktopTokens.hintText,
                        "size": 10
                    })
                width: parent.width - x
            }
        }
    }
    Icon {
        id: chevron

        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        color: DesktopTokens.hintText
        glyph: Icons.swapVert
        size: 16
    }
    T.Popup {
        id: menu

        property var entries: []

        function show() {
            const overlay = T.Overlay.overlay;
            if (!overlay || card.width <= 0 || overlay.height <= 0)
                return;
            menu.entries = card.model.sourceMenu();
            const top = card.mapToItem(overlay, 0, 0).y;
            menu.y = card.mapFromItem(overlay, 0, card.model.menuTop(top, overlay.height)).y;
            menu.open();
        }

        bottomPadding: 8
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        focus: true
        implicitHeight: column.implicitHeight + menu.topPadding + menu.bottomPadding
        topPadding: 8
        width: Math.min(280, Math.max(card.width, 220))
        x: 0

        background: Rectangle {
            border.color: DesktopTokens.cardBorder
            border.width: 1
            color: DesktopTokens.menuFill
            radius: 7
        }

        Column {
            id: column

            width: menu.availableWidth

            Repeater {
                model: menu.entries

                // Qt 6.4's qmllint does not see a delegate's enclosing ids.
                // qmllint disable unqualified
                delegate: Item {
                    id: entry

                    required property var modelData

                    height: entry.modelData.kind === "update" ? 49 : 40
                    width: column.width

                    Rectangle {
                        color: DesktopTokens.quietBorder
                        height: 1
                        visible: entry.modelData.kind === "update"
                        width: parent.width
                        y: 4
                    }
                    DesktopPressable {
                        id: press

                        anchors.bottom: parent.bottom
                        enabled: entry.modelData.kind !== "update" || entry.modelData.enabled
                        focus: entry.modelData.active === true
                        height: 40
                        label: entry.modelData.kind === "update" ? card.texts.sourceUpdateNow : entry.modelData.name
                        objectName: entry.modelData.kind === "update" ? "desktop-source-refresh" : "desktop-source-" + entry.modelData.profileId
                        width: parent.width

                        onTapped: {
                            menu.close();
                            card.choose(entry.modelData.kind === "update" ? "" : entry.modelData.profileId);
                        }

                        Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            color: press.hovered || press.activeFocus ? DesktopTokens.hoverFill : "transparent"
                            radius: 5
                        }
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: 14
                            anchors.right: check.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter

                            StyledText {
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                text: press.label
                                textStyle: DesktopTokens.style({
                                        "color": press.enabled ? DesktopTokens.secondaryText : DesktopTokens.hintText,
                                        "size": 12
                                    })
                                width: parent.width
                            }
                            StyledText {
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                text: entry.modelData.typeLabel || ""
                                textStyle: DesktopTokens.style({
                                        "color": DesktopTokens.hintText,
                                        "size": 10
                                    })
                                visible: entry.modelData.kind !== "update"
                                width: parent.width
                            }
                        }
                        Icon {
                            id: check

                            Accessible.name: card.texts.sourceActive
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            color: DesktopTokens.accent
                            glyph: Icons.check
                            objectName: "source-active-" + (entry.modelData.profileId || "")
                            size: 16
                            visible: entry.modelData.active === true
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Connections {
        function onSwitched() {
            card.switched();
        }

        target: card.model
    }
}
