/*
 * Marks views for rebuilding when the controller notifies, gathering the notifications of one
 * event loop turn into a single queued pass. The pass goes through the records: a view with an
 * unconditional dependency is marked at once, the others only when one of their selector tests
 * sees a changed value. A record is made when a view first depends on the scope and erased when
 * the view is destroyed.
 */
#include "core/services/app/app_scope.h"

namespace oxlen {

AppScope::AppScope(ChangeNotifier* controller, QObject* parent) : QObject(parent), controller_(controller) { listen(); }

AppScope::~AppScope() {
    // Cut first, while the members that these connections' lambdas use still exist.
    disconnect(listener_);
    for (auto& [object, record] : records_) disconnect(record.destroyed);
}

void AppScope::listen() {
    disconnect(listener_);
    if (controller_) listener_ = connect(controller_, &ChangeNotifier::changed, this, [this] { onNotified(); });
}

void AppScope::setController(ChangeNotifier* controller) {
    if (controller == controller_) return;
    controller_ = controller;
    listen();
    // Selectors are not tested here, since the values they hold came from the previous controller.
    for (auto& [object, record] : records_)
        if (!record.dependent->isMarkedForRebuild()) record.dependent->markNeedsRebuild();
}

AppScope* AppScope::find(QObject* context) {
    for (QObject* p = context ? context->parent() : nullptr; p; p = p->parent())
        if (auto* scope = dynamic_cast<AppScope*>(p)) return scope;
    return nullptr;
}

AppScope& AppScope::require(QObject* context) {
    AppScope* scope = find(context);
    // A destroyed controller leaves the QPointer null and counts as no scope; `maybeRead` returns
    // null in that case.
    if (!scope || !scope->controller_) throw NoAppScope();
    return *scope;
}

AppScope::Record* AppScope::recordFor(QObject* context) {
    auto* dependent = dynamic_cast<AppScopeDependent*>(context);
    if (!dependent) return nullptr;  // a plain object cannot rebuild: nothing to register
    auto [it, inserted] = records_.try_emplace(context);
    if (inserted) {
        it->second.dependent = dependent;
        // By the time this signal comes the view's own part is already destroyed, so the address
        // serves only as a key.
        it->second.destroyed = connect(context, &QObject::destroyed, this, [this, context] { records_.erase(context); });
    }
    return &it->second;
}

void AppScope::dependUnconditionally(QObject* context) {
    if (Record* record = recordFor(context)) {
        // Nothing sets this back, so one `of` makes the view rebuild on every notification for as
        // long as it lives.
        record->unconditional = true;
        record->selectors.clear();
    }
}

void AppScope::addSelector(QObject* context, ChangeTest test) {
    Record* record = recordFor(context);
    if (!record || record->unconditional) return;  // an unconditional dependency is never narrowed
    // Adding to the list here would invalidate the iterators of the loop in `notifyDependent`.
    if (record->testing) throw std::logic_error("a view selected while its selectors were tested");
    if (record->clearOnNextSelect) {
        record->clearOnNextSelect = false;
        record->selectors.clear();
    }
    // A view that selects twice per build adds two tests, and one queued call then marks the list
    // as old. The first select of the next build clears it, so it holds two tests again and not
    // four.
    if (!record->resetQueued) {
        record->resetQueued = true;
        // After this build step, the next select starts a fresh list.
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            this,
            [this, guard, context] {
                // The guard tells whether the address still belongs to the same view.
                if (!guard) return;
                const auto it = records_.find(context);
                if (it == records_.end()) return;
                it->second.resetQueued = false;
                it->second.clearOnNextSelect = true;
            },
            Qt::QueuedConnection);
    }
    record->selectors.push_back(std::move(test));
}

void AppScope::onNotified() {
    notified_ = true;
    if (buildQueued_) return;
    buildQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { build(); }, Qt::QueuedConnection);
}

void AppScope::build() {
    // Cleared before the views are told, so a notification arriving during the pass queues another
    // one.
    buildQueued_ = false;
    if (!notified_) return;
    notified_ = false;
    // Marking a view may destroy views or add records, which would break a direct walk over the
    // map; hence the copied keys and the new lookup for each.
    std::vector<QObject*> objects;
    objects.reserve(records_.size());
    for (auto& [object, record] : records_) objects.push_back(object);
    for (QObject* object : objects) {
        const auto it = records_.find(object);
        if (it != records_.end()) notifyDependent(object, it->second);
    }
}

void AppScope::notifyDependent(QObject*, Record& record) {
    if (record.unconditional || record.selectors.empty()) {
        if (!record.dependent->isMarkedForRebuild()) record.dependent->markNeedsRebuild();
        return;
    }
    // A marked view will build anyway, and the controller may have gone since the pass was queued.
    if (record.dependent->isMarkedForRebuild() || !controller_) return;
    record.testing = true;
    bool changed = false;
    for (const ChangeTest& test : record.selectors) {
        if (test(*controller_)) {
            changed = true;
            break;
        }
    }
    record.testing = false;
    if (changed) record.dependent->markNeedsRebuild();
}

}  // namespace oxlen
