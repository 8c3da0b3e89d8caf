/*
 * Keeps the motion and accessibility flags, whose setters emit one shared changed() signal, and
 * only when the value really changes.
 */
#include "ui/design/ui_settings.h"

#include "ui/design/ui_environment.h"

#include <QJSEngine>

namespace oxlen {

UiSettings& UiSettings::instance() {
    static UiSettings* settings = new UiSettings(nullptr);  // lives with the process
    return *settings;
}

UiSettings* UiSettings::create(QQmlEngine*, QJSEngine*) {
    // Goes through the environment rather than instance(), so an Override installed before the
    // engine creates this singleton decides which object QML binds to.
    UiSettings* settings = &UiEnvironment::current().settings();
    QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
    return settings;
}

void UiSettings::setReduceMotion(bool on) {
    if (reduceMotion_ == on) return;
    reduceMotion_ = on;
    Q_EMIT changed();
}

void UiSettings::setDisableAnimations(bool on) {
    if (disableAnimations_ == on) return;
    disableAnimations_ = on;
    Q_EMIT changed();
}

void UiSettings::setAccessibleNavigation(bool on) {
    if (accessibleNavigation_ == on) return;
    accessibleNavigation_ = on;
    Q_EMIT changed();
}

}  // namespace oxlen

#include "moc_ui_settings.cpp"
