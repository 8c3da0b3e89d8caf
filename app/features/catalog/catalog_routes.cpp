#include "features/catalog/catalog_routes.h"

namespace oxlen {

CatalogRoutes::CatalogRoutes(QObject* parent) : QObject(parent) {}

CatalogRoutes::~CatalogRoutes() {
    std::vector<Route> going = std::move(routes_);
    // The screens go before their pushes complete, so nothing that waits finds them.
    for (auto at = going.rbegin(); at != going.rend(); ++at) {
        at->screen.reset();
        at->popped->finish();
    }
}

QFuture<void> CatalogRoutes::push(std::unique_ptr<QObject> screen) {
    auto popped = std::make_shared<QPromise<void>>();
    popped->start();
    QFuture<void> done = popped->future();
    routes_.push_back({std::move(screen), std::move(popped)});
    Q_EMIT changed();
    return done;
}

QVariantList CatalogRoutes::routes() const {
    QVariantList out;
    for (const Route& route : routes_) out << QVariant::fromValue(route.screen.get());
    return out;
}

bool CatalogRoutes::pop() {
    if (routes_.empty()) return false;
    Route going = std::move(routes_.back());
    routes_.pop_back();
    Q_EMIT changed();
    // Its view has let go of it by now; the model goes on a later turn, after the view's items.
    going.screen.release()->deleteLater();
    going.popped->finish();
    return true;
}

void CatalogRoutes::clear() {
    while (pop()) {
    }
}

}  // namespace oxlen

#include "moc_catalog_routes.cpp"
