#include "features/desktop/desktop_settings_scope.h"

namespace oxlen {

bool DesktopSettingsScopeLookup::active() const {
    return DesktopSettingsScope::encloses(qobject_cast<const QQuickItem*>(parent()));
}

bool DesktopSettingsScope::encloses(const QQuickItem* item) {
    // Up the visual tree; an item not placed yet (a row of a section while its page is made) goes
    // up through the object that made it.
    const QObject* at = item;
    while (at) {
        if (qobject_cast<const DesktopSettingsScope*>(at)) return true;
        const auto* placed = qobject_cast<const QQuickItem*>(at);
        at = placed && placed->parentItem() ? placed->parentItem() : at->parent();
    }
    return false;
}

}  // namespace oxlen

#include "moc_desktop_settings_scope.cpp"
