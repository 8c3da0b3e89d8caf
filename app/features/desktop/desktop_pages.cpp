/*
 * Lets an item reach the shell it is shown in by walking up its visual parents to a scope. Each
 * call looks the shell up anew and passes the request on to it; without a shell the answer is
 * false and the caller decides what to do.
 */
#include "features/desktop/desktop_pages.h"

#include "features/desktop/desktop_shell_state.h"

#include "core/util/guarded.h"

namespace oxlen {

DesktopDetailScope::DesktopDetailScope(QQuickItem* parent) : QQuickItem(parent) {}

void DesktopDetailScope::setShell(DesktopShellState* shell) {
    if (shell == shell_) return;
    shell_ = shell;
    Q_EMIT shellChanged();
}

// The nearest scope decides, even when its shell is null: the search does not go on to an outer
// one.
DesktopShellState* DesktopDetailScope::shellAround(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (const auto* scope = qobject_cast<const DesktopDetailScope*>(item)) return scope->shell();
    return nullptr;
}

bool DesktopPages::inDesktopShell(QQuickItem* context) const {
    return DesktopDetailScope::shellAround(context) != nullptr;
}

bool DesktopPages::openSubPage(QQuickItem* context, const QString& id, const QJSValue& title, QObject* body) const {
    DesktopShellState* shell = DesktopDetailScope::shellAround(context);
    if (!shell) return false;
    shell->openPage(id, title, body);
    return true;
}

bool DesktopPages::closeSubPage(QQuickItem* context, const QString& id) const {
    DesktopShellState* shell = DesktopDetailScope::shellAround(context);
    if (!shell) return false;
    guarded([&] { shell->closePage(id); });
    return true;
}

bool DesktopPages::openDesktopDetail(QQuickItem* context, const QVariant& item) const {
    if (!item.canConvert<MediaItemPtr>()) return false;
    const MediaItemPtr media = item.value<MediaItemPtr>();
    // Live channels and null items are turned away before the shell is looked up.
    if (!media || (media->kind() != MediaKind::movie && media->kind() != MediaKind::series)) return false;
    DesktopShellState* shell = DesktopDetailScope::shellAround(context);
    if (!shell) return false;
    guarded([&] { shell->openDetail(media); });
    return true;
}

}  // namespace oxlen

#include "moc_desktop_pages.cpp"
