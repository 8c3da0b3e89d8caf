/*
 * Keeps a tab and a stack of pages, and turns clicks, keys, menu commands and changes of the
 * application's state into edits of the two. Stack edits end in stackEdited, which signals the
 * change and then recomputes what depends on the top page: the sidebar's highlight and the saving
 * state. The members sidebarSelection_ and formSaving_ only remember the last signalled values;
 * the getters compute theirs afresh. Commands from outside the shell's own handlers are ignored
 * while another route covers it.
 */
#include "features/desktop/desktop_shell_state.h"

#include "features/desktop/desktop_menu_registry.h"

#include "core/models/app_session.h"
#include "core/services/app/app_state.h"
#include "core/util/guarded.h"
#include "l10n/app_texts.h"

namespace oxlen {

namespace {

const QString kSourceForm = QStringLiteral("source-form");
const QString kHelp = QStringLiteral("help");

std::optional<QString> activeSourceId(const AppSession& session) {
    if (!session.profile()) return std::nullopt;
    return session.profile()->id;
}

}  // namespace

DesktopShellState::DesktopShellState(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), stack_(this) {
    activeSource_ = std::make_unique<Selected<std::optional<QString>>>(
        &parts_.state, &AppState::sourceChanged, [this] { return activeSourceId(parts_.session); },
        [this] { sourceSeen(); });
    // The saving state also depends on the session, so it must be recomputed when busy() flips
    // without any edit of the stack.
    busy_ = std::make_unique<Selected<bool>>(
        &parts_.state, &AppState::changed, [this] { return parts_.session.busy(); }, [this] { updateFormSaving(); });
    // Titles follow the language and whatever they read of the application's state.
    connect(&parts_.texts, &AppTexts::languageChanged, this, [this] {
        Q_EMIT locationChanged();
        stack_.titlesChanged();
    });
    connect(&parts_.state, &AppState::changed, this, [this] { stack_.titlesChanged(); });
    if (parts_.menu) {
        // The commands are handed to the registry, so they hold a guarded pointer and do nothing
        // once the shell is gone.
        QPointer<DesktopShellState> self(this);
        const auto fromMenu = [self](void (DesktopShellState::*command)()) {
            return [self, command] {
                if (self && self->routeCurrent_) guarded([&] { (self->*command)(); });
            };
        };
        auto commands = std::make_shared<DesktopMenuCommands>();
        commands->openSettings = fromMenu(&DesktopShellState::openSettingsShortcut);
        commands->openSearch = fromMenu(&DesktopShellState::openSearch);
        commands->openHelp = fromMenu(&DesktopShellState::openHelp);
        // True means that the command was taken, not that a page went: with the source form
        // saving, closeDetail refuses and the answer is still true.
        commands->closeTop = [self] {
            if (!self || self->stackEmpty() || !self->routeCurrent_) return false;
            self->closeDetail();
            return true;
        };
        detachMenu_ = parts_.menu->attachShell(std::move(commands));
    }
}

DesktopShellState::~DesktopShellState() {
    if (detachMenu_) detachMenu_();
}

// Only the top page counts. On Home, a series' details highlight Series; help pushed above them
// brings the highlight back to Home. An item of a kind other than series highlights Movies.
int DesktopShellState::sidebarSelection() const {
    const DesktopStackSlot* top = stack_.top();
    if (top && top->entry.item) return top->entry.item->kind() == MediaKind::series ? Series : Movies;
    return tab_;
}

QString DesktopShellState::location() const {
    const AppTexts& t = parts_.texts;
    switch (tab_) {
        case LiveTv: return t.tabLiveTv();
        case Movies: return t.tabMovies();
        case Series: return t.tabSeries();
        case Downloads: return t.tabDownloads();
        case Settings: return t.tabSettings();
        case MyList: return t.tabMyList();
        default: return t.tabHome();
    }
}

bool DesktopShellState::formSaving() const {
    const DesktopStackSlot* top = stack_.top();
    return top && top->entry.isPage(kSourceForm) && parts_.session.busy();
}

void DesktopShellState::setRouteCurrent(bool current) {
    if (current == routeCurrent_) return;
    routeCurrent_ = current;
    Q_EMIT routeCurrentChanged();
}

void DesktopShellState::setHelpPage(QObject* page) {
    if (page == helpPage_) return;
    helpPage_ = page;
    Q_EMIT helpPageChanged();
}

void DesktopShellState::select(int index) {
    if (index < 0 || index >= kTabCount) return;
    // Compared before tab_ is overwritten. visited_ grows at the end and holds no duplicates: from
    // [Home], selecting Settings, Home and Settings again leaves [Home, Settings].
    const bool tabChanges = index != tab_ || !visited_.contains(index);
    tab_ = index;
    if (!visited_.contains(index)) visited_.append(index);
    // tab_ is already the new one here, so stackEdited signals the highlight for the final state
    // and not for the tab being left.
    if (!stackEmpty()) {
        stack_.clear();
        stackEdited();
    }
    if (tabChanges) {
        Q_EMIT tabChanged();
        Q_EMIT locationChanged();
    }
    // Needed when the stack was empty and stackEdited did not run. After a stack edit it finds
    // nothing to do: on Home with a series' details open, select(Movies) has already moved the
    // highlight from 3 to 2.
    if (sidebarSelection() != sidebarSelection_) {
        sidebarSelection_ = sidebarSelection();
        Q_EMIT sidebarSelectionChanged();
    }
}

void DesktopShellState::openPage(DesktopSubPage page) {
    push({std::move(page), nullptr});
}

void DesktopShellState::openPage(const QString& id, const QJSValue& title, QObject* body) {
    guarded([&] {
        DesktopSubPage page{id, nullptr, body};
        if (title.isCallable()) {
            // A function is run at each request for the title, so its text can follow the
            // language; a script error gives an empty title. Any other value is turned into text
            // once, at the push.
            page.title = [title] {
                const QJSValue text = QJSValue(title).call();
                return text.isError() ? QString() : text.toString();
            };
        } else {
            page.title = [text = title.toString()] { return text; };
        }
        openPage(std::move(page));
    });
}

void DesktopShellState::openDetail(MediaItemPtr item) {
    if (!item) return;
    push({std::nullopt, std::move(item)});
}

void DesktopShellState::openDetail(const QVariant& item) {
    guarded([&] {
        if (item.canConvert<MediaItemPtr>()) openDetail(item.value<MediaItemPtr>());
    });
}

void DesktopShellState::closePage(const QString& id) {
    const QList<DesktopStackSlot>& slots = stack_.stackSlots();
    // Searched from the top down, so with the same id at 0 and 2 the page at 2 goes. Unlike
    // closeDetail, this does not ask formSaving().
    for (qsizetype i = slots.size() - 1; i >= 0; --i) {
        if (slots.at(i).entry.isPage(id)) {
            removeAt(int(i));
            Q_EMIT focusShellRequested();
            return;
        }
    }
}

void DesktopShellState::closeDetail() {
    if (stackEmpty() || formSaving()) return;
    removeAt(stack_.count() - 1);
    Q_EMIT focusShellRequested();
}

void DesktopShellState::closeAllDetails() {
    if (stackEmpty()) return;
    stack_.clear();
    stackEdited();
    Q_EMIT focusShellRequested();
}

void DesktopShellState::openHelp() {
    const DesktopStackSlot* top = stack_.top();
    // Only help on top stops the push; help lying deeper in the stack is pushed a second time.
    if (top && top->entry.isPage(kHelp)) return;
    const AppTexts* texts = &parts_.texts;
    openPage(DesktopSubPage{kHelp, [texts] { return texts->helpTitle(); }, helpPage_});
}

void DesktopShellState::openSearch() {
    Q_EMIT searchRequested();
}

void DesktopShellState::openSettingsShortcut() {
    if (!formSaving()) select(Settings);
}

void DesktopShellState::toggleFullScreen() {
    if (routeCurrent_ && parts_.toggleFullScreen) guarded([&] { parts_.toggleFullScreen(); });
}

bool DesktopShellState::back() {
    if (stackEmpty() || !routeCurrent_) return false;
    // The answer is true even when closeDetail refuses, so the key counts as used while the form
    // saves.
    closeDetail();
    return true;
}

void DesktopShellState::escape(bool focusInTextInput) {
    if (focusInTextInput) {
        Q_EMIT focusShellRequested();
        return;
    }
    closeDetail();
}

bool DesktopShellState::handleKey(int key, int modifiers, bool focusInTextInput) {
    constexpr Qt::KeyboardModifiers kCounted =
        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    // Other flags, such as the keypad's, are masked out, so Alt+Left still matches when the arrow
    // carries one. The rest must match exactly: Ctrl+Shift+K leaves Ctrl and Shift held and does
    // not open the search.
    const Qt::KeyboardModifiers held = Qt::KeyboardModifiers(modifiers) & kCounted;
    const auto is = [&](Qt::Key k, Qt::KeyboardModifiers exactly) { return key == k && held == exactly; };
    bool handled = false;
    guarded([&] {
        // The back keys first, as the shell's own node sees them.
        if (is(Qt::Key_BracketLeft, Qt::MetaModifier) || is(Qt::Key_Left, Qt::MetaModifier) ||
            is(Qt::Key_Left, Qt::AltModifier)) {
            // In a text field these keys stay unhandled, which leaves them to move the cursor
            // there. The return keeps them out of the table below.
            handled = !focusInTextInput && back();
            return;
        }
        // Then the shortcut table.
        if (is(Qt::Key_K, Qt::ControlModifier) || is(Qt::Key_F, Qt::ControlModifier) ||
            is(Qt::Key_F, Qt::MetaModifier)) {
            openSearch();
            handled = true;
        } else if (is(Qt::Key_Comma, Qt::ControlModifier) || is(Qt::Key_Comma, Qt::MetaModifier)) {
            openSettingsShortcut();
            handled = true;
        } else if (is(Qt::Key_F11, Qt::NoModifier)) {
            toggleFullScreen();
            handled = true;
        } else if (is(Qt::Key_Escape, Qt::NoModifier) && !stackEmpty()) {
            // With an empty stack Escape is not handled at all, even from a text field.
            escape(focusInTextInput);
            handled = true;
        }
    });
    return handled;
}

bool DesktopShellState::handleEscapeOutside(bool keyDown, bool autoRepeat) {
    if (!keyDown || autoRepeat || stackEmpty() || !routeCurrent_) return false;
    // The focus is outside the shell, so there is no text field to leave first and the top page is
    // closed directly. A refusal by the saving form still takes the key.
    guarded([&] { escape(false); });
    return true;
}

void DesktopShellState::push(DesktopStackEntry entry) {
    // Serials keep rising and are not reset when the stack is cleared, so each push gets a number
    // of its own: after pushes 0 and 1 and a clear, the next page takes 2.
    stack_.push({std::move(entry), serial_++});
    stackEdited();
    Q_EMIT focusShellRequested();
}

void DesktopShellState::removeAt(int index) {
    // Does not ask for the focus; closePage and closeDetail do that after it, once the stack has
    // settled.
    stack_.removeAt(index);
    stackEdited();
}

void DesktopShellState::stackEdited() {
    // Signalled first; the highlight and the saving state follow, each only if the new top page
    // changes it.
    Q_EMIT stackChanged();
    if (sidebarSelection() != sidebarSelection_) {
        sidebarSelection_ = sidebarSelection();
        Q_EMIT sidebarSelectionChanged();
    }
    updateFormSaving();
}

void DesktopShellState::updateFormSaving() {
    const bool saving = formSaving();
    if (saving == formSaving_) return;
    formSaving_ = saving;
    Q_EMIT formSavingChanged();
}

void DesktopShellState::sourceSeen() {
    // Every page stacked when the change was seen closes, on the next turn (after the frame that
    // shows the new source); a page opened meanwhile goes with them.
    if (stackEmpty()) return;
    // closeAllDetails does not ask formSaving(), so a source form goes too, even while it saves.
    // The queued call is dropped if this object is destroyed before it runs.
    QMetaObject::invokeMethod(this, &DesktopShellState::closeAllDetails, Qt::QueuedConnection);
}

}  // namespace oxlen

#include "moc_desktop_shell_state.cpp"
