/*
 * Follows the window of node_ and listens to its active focus item, so that the focus can be
 * brought back to node_ when it is lost. Setting the node, or moving it to another window, leads
 * to watchWindow, which swaps the listener; each focus change then leads to focusMoved and a
 * delayed check. A separate path, eventFilter, looks at key presses sent to that window and offers
 * a plain Escape to the shell state.
 */
#include "features/desktop/desktop_shell_focus.h"

#include "features/desktop/desktop_shell_state.h"

#include "core/util/guarded.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

namespace oxlen {

DesktopShellFocus::DesktopShellFocus(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

DesktopShellFocus::~DesktopShellFocus() {
    // The application object may already be gone when this is destroyed; instance() is then null.
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void DesktopShellFocus::setShell(DesktopShellState* shell) {
    if (shell == shell_) return;
    // Without this, a replaced shell that lives on could still pull the focus to the node.
    disconnect(focusRequests_);
    shell_ = shell;
    if (shell_)
        focusRequests_ = connect(shell_, &DesktopShellState::focusShellRequested, this, &DesktopShellFocus::focusShell);
    Q_EMIT shellChanged();
}

void DesktopShellFocus::setNode(QQuickItem* node) {
    if (node == node_) return;
    if (node_) disconnect(node_, &QQuickItem::windowChanged, this, nullptr);
    node_ = node;
    if (node_) connect(node_, &QQuickItem::windowChanged, this, &DesktopShellFocus::watchWindow);
    watchWindow();
    Q_EMIT nodeChanged();
}

void DesktopShellFocus::setRoot(QQuickItem* root) {
    if (root == root_) return;
    root_ = root;
    Q_EMIT rootChanged();
}

void DesktopShellFocus::watchWindow() {
    QQuickWindow* window = node_ ? node_->window() : nullptr;
    if (window == window_) return;
    disconnect(windowFocus_);
    window_ = window;
    if (window_)
        windowFocus_ = connect(window_, &QQuickWindow::activeFocusItemChanged, this, &DesktopShellFocus::focusMoved);
}

bool DesktopShellFocus::focusInTextInput() const {
    // The types are matched by class name, and the parents are walked too, so an item nested in a
    // text input also counts.
    for (const QQuickItem* item = window_ ? window_->activeFocusItem() : nullptr; item; item = item->parentItem())
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return true;
    return false;
}

bool DesktopShellFocus::focusLost() const {
    const QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    return !focused || (focused->flags() & QQuickItem::ItemIsFocusScope);
}

bool DesktopShellFocus::focusInsideShell() const {
    const QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
    for (const QQuickItem* item = focused; item; item = item->parentItem())
        if (item == root_) return true;
    return false;
}

void DesktopShellFocus::focusShell() {
    if (node_) node_->forceActiveFocus(Qt::OtherFocusReason);
}

void DesktopShellFocus::focusMoved() {
    // After the end of the frame: a control that goes takes the focus with it first.
    if (restorePending_) return;
    restorePending_ = true;
    // Several focus changes before the timer fires share one check, and its conditions are read
    // when it runs, not when it was asked for. The flag is cleared first, so the focus change that
    // focusShell causes can schedule a check again.
    QTimer::singleShot(0, this, [this] {
        restorePending_ = false;
        if (node_ && node_->isVisible() && shell_ && shell_->routeCurrent() && focusLost()) focusShell();
    });
}

bool DesktopShellFocus::eventFilter(QObject* watched, QEvent* event) {
    // An application-wide filter sees events for every object; only the delivery to the window
    // itself counts here.
    if (event->type() != QEvent::KeyPress || !window_ || watched != window_ || !shell_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored, but Escape with Shift, Ctrl, Alt or Meta passes through.
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier)) return false;
    // With the focus inside the shell, Escape goes its usual way (the focused control, then the
    // shell's own handler).
    const QQuickItem* focused = window_->activeFocusItem();
    // A focus scope that holds the focus itself counts as outside even when it lies under root_,
    // since no real control has the keys then.
    const bool outside = !focused || (focused->flags() & QQuickItem::ItemIsFocusScope) || !focusInsideShell();
    if (!outside) return false;
    bool taken = false;
    guarded([&] { taken = shell_->handleEscapeOutside(true, key->isAutoRepeat()); });
    return taken;
}

}  // namespace oxlen

#include "moc_desktop_shell_focus.cpp"
