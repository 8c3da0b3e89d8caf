#pragma once

// Poster and row artwork paints its fallback letters after its first frame: a picture of a screen
// waits for them so that it shows the screen as it settles. For screen tests (they link `app`).

#include "features/catalog/tile_artwork.h"
#include "support/futures.h"
#include "support/screen/screen_window.h"

#include <QQuickItem>

namespace oxlen::test {

// Every shown tile artwork under `root` shows its picture or its painted letters.
inline bool waitForTileLetters(QQuickItem* root) {
    return waitUntil([root] {
        const QList<QQuickItem*> tiles = findItems(root, [](QQuickItem* item) {
            return qobject_cast<TileArtwork*>(item) && item->isVisible() && item->width() > 0 && item->height() > 0;
        });
        for (QQuickItem* item : tiles) {
            const auto* art = static_cast<TileArtwork*>(item);
            if (art->status() == TileArtwork::Status::Waiting) return false;
            if (art->status() == TileArtwork::Status::Monogram && art->monogram().isNull()) return false;
        }
        return true;
    });
}

}  // namespace oxlen::test
