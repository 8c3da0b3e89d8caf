#pragma once

// The desktop shell's state: the selected tab of seven and the tabs built so far, the stack of
// pages over them, and the rules of its keys and mouse back button. Selecting a tab empties the
// stack; a push focuses the shell; the top page is not closed while it is the source form and a
// source operation runs (a click on a sidebar entry still selects its tab); a change of the active
// source closes every stacked page on the next turn. The view lays out, binds and reports what it
// sees (the focus in a text field, whether the shell's route is the current one); everything it
// decides is here. UI thread only.

#include "features/desktop/desktop_page_stack.h"

#include "core/util/selected.h"

#include <QtQml/qqmlregistration.h>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

class AppSession;
class AppState;
class AppTexts;
class DesktopMenuRegistry;

class DesktopShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the application's state")
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    // The tabs selected at least once, in the order of their first selection: only these exist.
    Q_PROPERTY(QList<int> visitedTabs READ visitedTabs NOTIFY tabChanged)
    Q_PROPERTY(oxlen::DesktopPageStack* pages READ pages CONSTANT)
    Q_PROPERTY(bool stackEmpty READ stackEmpty NOTIFY stackChanged)
    // The sidebar's highlighted tab: the selected one, or Movies or Series while a detail page is
    // on top.
    Q_PROPERTY(int sidebarSelection READ sidebarSelection NOTIFY sidebarSelectionChanged)
    // The toolbar's title of the selected tab.
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    // The top page is the source form and a source operation runs.
    Q_PROPERTY(bool formSaving READ formSaving NOTIFY formSavingChanged)
    // The shell's route is the current one (nothing covers it: no route above, no dialog).
    Q_PROPERTY(bool routeCurrent READ routeCurrent WRITE setRouteCurrent NOTIFY routeCurrentChanged)
    // The help page's body, as the view makes it.
    Q_PROPERTY(QObject* helpPage READ helpPage WRITE setHelpPage NOTIFY helpPageChanged)
public:
    enum Tab { Home, LiveTv, Movies, Series, Downloads, Settings, MyList };
    Q_ENUM(Tab)
    static constexpr int kTabCount = 7;

    struct Parts {
        const AppState& state;
        const AppSession& session;
        const AppTexts& texts;
        // Asks the window to toggle full screen.
        std::function<void()> toggleFullScreen;
        // The platform menu's registry (DesktopMenuRegistry::maybeOf); none on this platform.
        DesktopMenuRegistry* menu = nullptr;
    };

    // Everything in `parts` must outlive this. With a menu registry the shell's commands are
    // attached to it (each only while the shell's route is current) and detached when this goes.
    explicit DesktopShellState(Parts parts, QObject* parent = nullptr);
    ~DesktopShellState() override;
    bool menuAttached() const { return bool(detachMenu_); }

    int tab() const { return tab_; }
    QList<int> visitedTabs() const { return visited_; }
    DesktopPageStack* pages() { return &stack_; }
    const DesktopPageStack& pageStack() const { return stack_; }
    bool stackEmpty() const { return stack_.count() == 0; }
    int sidebarSelection() const;
    QString location() const;
    bool formSaving() const;
    bool routeCurrent() const { return routeCurrent_; }
    void setRouteCurrent(bool current);
    QObject* helpPage() const { return helpPage_; }
    void setHelpPage(QObject* page);
    // The serial the next push takes.
    int nextSerial() const { return serial_; }

    // Selects a tab and empties the stack, also for the selected tab; the source form's saving
    // is not asked.
    Q_INVOKABLE void select(int index);
    void openPage(DesktopSubPage page);
    // For QML: `title` is a function answering the title (or a text), `body` a component.
    Q_INVOKABLE void openPage(const QString& id, const QJSValue& title, QObject* body);
    void openDetail(MediaItemPtr item);
    // For QML: `item` holds a MediaItemPtr.
    Q_INVOKABLE void openDetail(const QVariant& item);
    // Removes the topmost sub page with that id wherever it lies (the pages above stay).
    Q_INVOKABLE void closePage(const QString& id);
    // Removes the top page, unless the source form is saving.
    Q_INVOKABLE void closeDetail();
    Q_INVOKABLE void closeAllDetails();
    // Pushes the help page unless it is on top already.
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void openSearch();
    // Selects Settings unless the source form is saving.
    Q_INVOKABLE void openSettingsShortcut();
    // Toggles full screen while the shell's route is current.
    Q_INVOKABLE void toggleFullScreen();
    // Closes the top page (or is refused by the saving form) when there is one and the shell's
    // route is current; false otherwise.
    Q_INVOKABLE bool back();
    // Escape: leaves a focused text field (the focus goes to the shell), else closes the top page.
    Q_INVOKABLE void escape(bool focusInTextInput);

    // A key that reached the shell's own handler (no control inside took it): the back keys,
    // then the shortcut table; every shortcut needs exactly its modifiers and also fires on a
    // repeat. True when handled.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool focusInTextInput);
    // Escape seen by the application before anything else, with the focus outside the shell (or
    // on no control at all): closes the top page when the shell's route is current. True when
    // taken.
    Q_INVOKABLE bool handleEscapeOutside(bool keyDown, bool autoRepeat);

Q_SIGNALS:
    void tabChanged();
    void stackChanged();
    void sidebarSelectionChanged();
    void locationChanged();
    void formSavingChanged();
    void routeCurrentChanged();
    void helpPageChanged();
    // The view gives the shell's own node the focus.
    void focusShellRequested();
    // The search palette opens.
    void searchRequested();

private:
    void push(DesktopStackEntry entry);
    void removeAt(int index);
    void stackEdited();
    void updateFormSaving();
    void sourceSeen();

    Parts parts_;
    int tab_ = Home;
    QList<int> visited_{Home};
    DesktopPageStack stack_;
    int serial_ = 0;
    bool routeCurrent_ = true;
    bool formSaving_ = false;
    int sidebarSelection_ = Home;
    QPointer<QObject> helpPage_;
    std::unique_ptr<Selected<std::optional<QString>>> activeSource_;
    std::unique_ptr<Selected<bool>> busy_;
    std::function<void()> detachMenu_;
};

}  // namespace oxlen
