/*
 * Finds the guide service for an object by walking outward from it to the nearest marker item that
 * holds one. The static lookups walk once per call. The attached object walks on each read and
 * also subscribes to the markers it passes, so that a later change to one of them makes QML read
 * again.
 */
#include "features/desktop/tv_guide_scope.h"

#include "core/services/guide/tv_guide_service.h"

namespace oxlen {

namespace {

// The visual parent comes first because it can differ from the QObject parent. An item without
// one, or an object that is no item, goes on through its QObject parent; null ends the walk.
const QObject* above(const QObject* at) {
    const auto* placed = qobject_cast<const QQuickItem*>(at);
    return placed && placed->parentItem() ? placed->parentItem() : at->parent();
}

}  // namespace

QObject* TvGuideScope::service() const {
    return service_.data();
}

TvGuideService* TvGuideScope::guideService() const {
    return qobject_cast<TvGuideService*>(service_.data());
}

void TvGuideScope::setService(QObject* service) {
    // An object of another type becomes null here, so setting one clears the scope.
    QObject* guide = qobject_cast<TvGuideService*>(service);
    if (guide == service_) return;
    if (service_) disconnect(service_, &QObject::destroyed, this, nullptr);
    service_ = guide;
    // A service that goes leaves the scope holding none.
    if (guide) connect(guide, &QObject::destroyed, this, &TvGuideScope::serviceChanged);
    Q_EMIT serviceChanged();
}

TvGuideScope* TvGuideScope::enclosing(const QObject* item) {
    for (const QObject* at = item; at; at = above(at)) {
        auto* scope = qobject_cast<TvGuideScope*>(const_cast<QObject*>(at));
        if (scope && scope->service_) return scope;
    }
    return nullptr;
}

TvGuideService* TvGuideScope::maybeOf(const QObject* item) {
    TvGuideScope* scope = enclosing(item);
    return scope ? scope->guideService() : nullptr;
}

TvGuide& TvGuideScope::of(const QObject* item) {
    if (TvGuideService* service = maybeOf(item)) return *service;
    return EmptyTvGuide::instance();
}

TvGuideScopeLookup::TvGuideScopeLookup(QObject* attachee) : QObject(attachee) {
    if (auto* item = qobject_cast<QQuickItem*>(attachee))
        connect(item, &QQuickItem::parentChanged, this, &TvGuideScopeLookup::serviceChanged);
}

QObject* TvGuideScopeLookup::service() {
    // Every scope above, with or without a service: any of them may be given another later.
    QList<TvGuideScope*> scopes;
    for (const QObject* at = parent(); at; at = above(at))
        if (auto* scope = qobject_cast<TvGuideScope*>(const_cast<QObject*>(at))) scopes << scope;
    follow(scopes);
    return TvGuideScope::maybeOf(parent());
}

void TvGuideScopeLookup::follow(QList<TvGuideScope*> scopes) {
    QList<QPointer<TvGuideScope>> next(scopes.begin(), scopes.end());
    // An unchanged chain keeps its connections. A destroyed scope turns its QPointer null, so the
    // lists then differ and the connections are made anew.
    if (next == followed_) return;
    for (const QMetaObject::Connection& c : std::as_const(followedChanges_)) disconnect(c);
    followedChanges_.clear();
    followed_ = next;
    for (TvGuideScope* scope : scopes)
        followedChanges_ << connect(scope, &TvGuideScope::serviceChanged, this, &TvGuideScopeLookup::serviceChanged);
}

}  // namespace oxlen

#include "moc_tv_guide_scope.cpp"
