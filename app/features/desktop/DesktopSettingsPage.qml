import QtQuick
import Oxlen

// The desktop settings page: one titled card per section in a column at most 720 wide, and a
// navigation list of the sections that follows the scrolling: a 200 px column at the left when
// the page is at least 760 wide, a strip that scrolls sideways above the content below that. A
// click on an entry selects it at once and scrolls its card to the top over 250 ms; scrolling
// selects the last card whose top has come within 24 px of the top.
DesktopSettingsScope {
    id: page

    readonly property DesktopSettingsNavigation navigation: nav
    property list<DesktopSettingsSection> sections
    property AppTexts texts: null
    readonly property bool vertical: page.width >= 760

    function cardOf(id: string): Item {
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAt(i);
            if (card && page.sections[i] && page.sections[i].sectionId === id)
                return card;
        }
        return null;
    }
    function entryOf(id: string): Item {
        for (let i = 0; i < entries.count; ++i) {
            const entry = entries.itemAt(i);
            if (entry && page.sections[i] && page.sections[i].sectionId === id)
                return entry;
        }
        return null;
    }
    function goTo(id: string) {
        const card = page.cardOf(id);
        const serial = nav.goTo(id, card !== null);
        if (serial === 0)
            return;
        // A scroll still running ends now; its end no longer resumes the scroll-spy.
        jump.stop();
        jump.serial = serial;
        jump.from = content.contentY;
        jump.to = Math.min(card.y, Math.max(0, content.contentHeight - content.height));
        jump.start();
    }
    function sectionIds(): list<string> {
        let ids = [];
        for (let i = 0; i < page.sections.length; ++i)
            ids.push(page.sections[i].sectionId);
        return ids;
    }
    function syncSelection() {
        if (cards.count === 0)
            return;
        let tops = [];
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAt(i);
            tops.push(card && card.height > 0 ? card.y - content.contentY : NaN);
        }
        nav.sync(tops, content.contentY, Math.max(0, content.contentHeight - content.height));
    }

    DesktopSettingsNavigation {
        id: nav

        sectionIds: page.sectionIds()

        onRevealRequested: id => {
            reveal.sectionId = id;
            reveal.restart();
        }
    }
    // After the frame: the new selection's entry comes into view in the strip.
    Timer {
        id: reveal

        property string sectionId

        interval: 0

        onTriggered: {
            const entry = page.entryOf(reveal.sectionId);
            if (page.vertical || !entry)
                return;
            stripScroll.to = Math.max(0, Math.min(entry.x + entryRow.x, strip.contentWidth - strip.width));
            stripScroll.restart();
        }
    }
    NumberAnimation {
        id: jump

        property int serial: 0

        duration: 250
        easing.type: Easing.OutCubic
        property: "contentY"
        target: content

        onStopped: nav.jumpEnded(jump.serial)
    }
    NumberAnimation {
        id: stripScroll

        duration: 150
        easing.type: Easing.OutCubic
        property: "contentX"
        target: strip
    }
    Flickable {
        id: strip

        Accessible.name: page.texts ? page.texts.settingsSectionsLabel : ""
        Accessible.role: Accessible.Grouping
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: height
        contentWidth: page.vertical ? width : Math.max(width, entryRow.implicitWidth)
        flickableDirection: page.vertical ? Flickable.VerticalFlick : Flickable.HorizontalFlick
        height: page.vertical ? page.height : 48
        objectName: "desktop-settings-nav"
        width: page.vertical ? 200 : page.width - 56
        x: 28

        Grid {
            id: entryRow

            columns: page.vertical ? 1 : Math.max(1, page.sections.length)
            rowSpacing: 2
            x: page.vertical ? 0 : Math.max(0, (strip.width - implicitWidth) / 2)

            Repeater {
                id: entries

                model: page.sections

                // Qt 6.4's qmllint does not see a delegate's enclosing ids.
                // qmllint disable unqualified
                delegate: DesktopNavItem {
                    required property DesktopSettingsSection modelData

                    icon: modelData.icon
                    objectName: "desktop-settings-nav-" + modelData.sectionId
                    selected: modelData.sectionId === nav.current
                    title: modelData.title
                    vertical: page.vertical
                    width: page.vertical ? strip.width : implicitWidth

                    onTapped: page.goTo(modelData.sectionId)
                }
                // qmllint enable unqualified
            }
        }
    }
    Flickable {
        id: content

        boundsBehavior: Flickable.StopAtBounds
        clip: true
        contentHeight: column.height + 24
        contentWidth: width
        height: page.vertical ? page.height : page.height - strip.height - 8
        objectName: "desktop-settings-content"
        width: page.vertical ? page.width - x - 28 : page.width - 56
        x: page.vertical ? 28 + 200 + 28 : 28
        y: page.vertical ? 0 : strip.height + 8

        onContentYChanged: page.syncSelection()

        Column {
            id: column

            spacing: 22
            width: Math.min(720, content.width)

            Repeater {
                id: cards

                model: page.sections

                // qmllint disable unqualified
                delegate: DesktopSettingsGroup {
                    required property DesktopSettingsSection modelData

                    objectName: "desktop-settings-card-" + modelData.sectionId
                    section: modelData
                    texts: page.texts
                    title: modelData.title
                    width: column.width
                }
                // qmllint enable unqualified
            }
        }
    }
}
