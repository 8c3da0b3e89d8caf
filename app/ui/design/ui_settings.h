#pragma once

// The motion and accessibility flags of the views. Qt has no platform query for them on Linux,
// so they are the application's own: off by default, set by tests (and by a setting when one
// comes). `instance()` is the process's set that QML sees as `UiSettings`.

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace oxlen {

class UiSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(bool disableAnimations READ disableAnimations WRITE setDisableAnimations NOTIFY changed)
    Q_PROPERTY(bool accessibleNavigation READ accessibleNavigation WRITE setAccessibleNavigation NOTIFY changed)
    // Either motion flag: skeletons stand still, toasts neither fade nor slide.
    Q_PROPERTY(bool motionReduced READ motionReduced NOTIFY changed)
public:
    // No default constructor: QML would make its own instead of calling create().
    explicit UiSettings(QObject* parent) : QObject(parent) {}
    static UiSettings& instance();
    static UiSettings* create(QQmlEngine*, QJSEngine*);

    bool reduceMotion() const { return reduceMotion_; }
    bool disableAnimations() const { return disableAnimations_; }
    bool accessibleNavigation() const { return accessibleNavigation_; }
    bool motionReduced() const { return reduceMotion_ || disableAnimations_; }
    void setReduceMotion(bool on);
    void setDisableAnimations(bool on);
    void setAccessibleNavigation(bool on);

Q_SIGNALS:
    void changed();

private:
    bool reduceMotion_ = false;
    bool disableAnimations_ = false;
    bool accessibleNavigation_ = false;
};

}  // namespace oxlen
