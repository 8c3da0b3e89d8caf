/*
 * Sends an item to a detail page, a compact screen or the player, and reports each outcome as a
 * future. Views come in through open and play, which unpack the variant and hand the resulting
 * future to drop together with a log category. Compact screens are built from the one set of
 * services held here and given to the route stack, which owns them from then on.
 */
#include "features/catalog/catalog_openers.h"

#include "core/util/async.h"
#include "core/util/guarded.h"
#include "core/util/log.h"
#include "features/catalog/catalog_episodes_screen_model.h"
#include "features/catalog/desktop_play.h"
#include "features/desktop/desktop_shell_state.h"
#include "features/player/player_pages.h"

namespace oxlen {

CatalogOpeners::CatalogOpeners(CatalogDetailServices services, QObject* parent)
    : QObject(parent), services_(services), routes_(this) {}

QFuture<void> CatalogOpeners::openCatalogItem(const MediaItemPtr& item, DesktopShellState* shell, QObject* caller) {
    return attempt([&]() -> QFuture<void> {
        if (!item) return doneFuture();
        const bool page = item->kind() == MediaKind::movie || item->kind() == MediaKind::series;
        // A series outside the shell falls through to the switch's own case, a movie to the
        // default.
        if (page && shell) {
            shell->openDetail(item);
            return doneFuture();
        }
        switch (item->kind()) {
            case MediaKind::series: return openSeriesPage(item);
            case MediaKind::live: return services_.player.playItem(item, {}, caller);
            // The movie screen's push is dropped inside the call, so the caller gets a finished
            // future while the screen still shows.
            default: showCatalogDetails(item); return doneFuture();
        }
    });
}

void CatalogOpeners::showCatalogDetails(const MediaItemPtr& item) {
    if (!item) return;
    if (item->kind() == MediaKind::series) {
        drop(openSeriesPage(item), this, logUi(), "the series screen");
        return;
    }
    drop(routes_.push(std::make_unique<CatalogMovieScreenModel>(services_, item)), this, logUi(), "the movie screen");
}

QFuture<void> CatalogOpeners::openSeriesPage(const MediaItemPtr& series) {
    if (!series) return doneFuture();
    return routes_.push(std::make_unique<CatalogEpisodesScreenModel>(services_, series));
}

QFuture<void> CatalogOpeners::playDesktopItem(const MediaItemPtr& item, QObject* caller) {
    return oxlen::playDesktopItem(
        caller ? caller : this,
        DesktopPlayServices{services_.session, services_.library, services_.player, services_.toasts, services_.texts},
        item);
}

void CatalogOpeners::open(const QVariant& item, QObject* shell) {
    guarded([&] {
        // A variant of another type yields a null item, which completes at once; an object that is
        // not a shell casts to null and leads to the compact screens.
        drop(openCatalogItem(item.value<MediaItemPtr>(), qobject_cast<DesktopShellState*>(shell)), this, logUi(),
             "opening an item");
    });
}

void CatalogOpeners::play(const QVariant& item) {
    guarded([&] { drop(playDesktopItem(item.value<MediaItemPtr>()), this, logPlayback(), "playing an item"); });
}

}  // namespace oxlen

#include "moc_catalog_openers.cpp"
