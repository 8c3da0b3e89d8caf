/*
 * Holds the search palette's open flag from begin() until the work started by its choice is over,
 * so a second begin() fails meanwhile. finish() sends a live item to the player, a movie or series
 * to the shell's detail page and other kinds to the catalog opener, then clears the flag and
 * reports a failure.
 */
#include "features/search/search_opening.h"

#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/log.h"
#include "features/catalog/catalog_openers.h"
#include "features/desktop/desktop_shell_state.h"
#include "features/player/player_pages.h"
#include "l10n/app_texts.h"
#include "ui/design/toasts.h"

namespace oxlen {

SearchOpening::SearchOpening(Parts parts, QObject* parent) : QObject(parent), parts_(parts) {}

bool SearchOpening::begin() {
    if (open_) return false;
    setOpen(true);
    return true;
}

void SearchOpening::setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    Q_EMIT openChanged();
}

QFuture<void> SearchOpening::finish(const QVariant& chosen, DesktopShellState* shell) {
    const MediaItemPtr item = chosen.value<MediaItemPtr>();
    if (!item || !shell) {
        setOpen(false);
        return doneFuture();
    }
    QFuture<void> handled = attempt([&]() -> QFuture<void> {
        switch (item->kind()) {
            case MediaKind::live: return parts_.player.playItem(item, {}, shell);
            case MediaKind::movie:
            case MediaKind::series: shell->openDetail(item); return doneFuture();
            default: return parts_.openers.openCatalogItem(item, shell, shell);
        }
    });
    return thenOn(handled, this, [this](QFuture<void> done) {
        // Cleared before the outcome is read, so a failed opening also lets begin() succeed again.
        setOpen(false);
        try {
            // Rethrows a stored failure; Abandoned passes without a toast.
            done.waitForFinished();
        } catch (const Abandoned&) {
        } catch (...) {
            drop(done, logUi(), "opening the search's choice");
            parts_.toasts.present(parts_.texts.operationFailed(), Toast::Type::Error);
        }
    });
}

}  // namespace oxlen

#include "moc_search_opening.cpp"
