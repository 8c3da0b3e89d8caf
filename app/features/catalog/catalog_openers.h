#pragma once

// Where a catalog item opens. Inside the desktop shell a movie or a series opens as the shell's
// detail page; otherwise a series opens its compact series screen, a channel plays, and a movie,
// an episode or anything else opens the compact movie screen. Also the desktop's one-click play.
// The compact screens are routes of `routes`, which the root shows over everything but the player.

#include "core/models/media.h"
#include "features/catalog/catalog_movie_screen_model.h"
#include "features/catalog/catalog_routes.h"
#include "features/lists/list_flows.h"

#include <QtQml/qqmlregistration.h>
#include <QFuture>
#include <QObject>
#include <QVariant>

namespace oxlen {

class DesktopShellState;

class CatalogOpeners : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the root")
    Q_PROPERTY(oxlen::CatalogRoutes* routes READ routes CONSTANT)
    Q_PROPERTY(oxlen::ListFlows* lists READ lists CONSTANT)
public:
    explicit CatalogOpeners(CatalogDetailServices services, QObject* parent = nullptr);

    CatalogRoutes* routes() { return &routes_; }
    ListFlows* lists() const { return &services_.lists; }

    // `shell`: the desktop shell the asking view is in, or null. Completes when a series screen
    // or a player it showed closed; at once for a detail page or a movie screen.
    QFuture<void> openCatalogItem(const MediaItemPtr& item, DesktopShellState* shell, QObject* caller = nullptr);
    // A series: its screen, not waited for; anything else: the movie screen.
    void showCatalogDetails(const MediaItemPtr& item);
    // Completes when the series screen was closed.
    QFuture<void> openSeriesPage(const MediaItemPtr& series);
    QFuture<void> playDesktopItem(const MediaItemPtr& item, QObject* caller = nullptr);

    // From a view: a MediaItemPtr, and the shell it is in (a DesktopShellState) or null.
    Q_INVOKABLE void open(const QVariant& item, QObject* shell);
    Q_INVOKABLE void play(const QVariant& item);

private:
    CatalogDetailServices services_;
    CatalogRoutes routes_;
};

}  // namespace oxlen
