#include "features/desktop/desktop_menu_registry.h"

#include <QTimer>
#include <QVariant>

namespace oxlen {

DesktopMenuRegistry::DesktopMenuRegistry(QObject* parent) : QObject(parent) {}

DesktopMenuRegistry* DesktopMenuRegistry::maybeOf(const QObject* context) {
    const QObject* at = context;
    while (at) {
        for (const QObject* child : at->children())
            if (const auto* scope = qobject_cast<const DesktopMenuScope*>(child)) return &scope->registry();
        // An item's visual parent (its "parent" property), else the object that owns it.
        const auto* placed = at->property("parent").value<QObject*>();
        at = placed ? placed : at->parent();
    }
    return nullptr;
}

std::function<void()> DesktopMenuRegistry::attachShell(std::shared_ptr<const DesktopMenuCommands> commands) {
    shell_ = std::move(commands);
    Q_EMIT changed();
    std::weak_ptr<const DesktopMenuCommands> attached = shell_;
    QPointer<DesktopMenuRegistry> self(this);
    return [self, attached] {
        if (!self || !self->shell_) return;
        const std::shared_ptr<const DesktopMenuCommands> still = attached.lock();
        if (still != self->shell_) return;
        self->shell_.reset();
        Q_EMIT self->changed();
    };
}

std::function<void()> DesktopMenuRegistry::addPlayerClose(std::function<bool()> close) {
    auto entry = std::make_shared<const PlayerClose>(std::move(close));
    playerCloses_.append(entry);
    QPointer<DesktopMenuRegistry> self(this);
    std::weak_ptr<const PlayerClose> added = entry;
    return [self, added] {
        if (!self) return;
        if (const std::shared_ptr<const PlayerClose> still = added.lock()) self->playerCloses_.removeOne(still);
    };
}

DesktopMenuBar::DesktopMenuBar(QObject* parent) : QObject(parent) {
    // A rebuild waits for the end of the turn, so that a change told while views are being laid
    // out never rebuilds in the middle of it; one gone by then asks for nothing.
    connect(&registry_, &DesktopMenuRegistry::changed, this,
            [this] { QTimer::singleShot(0, this, [this] { ++rebuilds_; }); });
}

}  // namespace oxlen

#include "moc_desktop_menu_registry.cpp"
