#pragma once

// Toasts: the one transient message of the application, a banner at the top of the window. One
// toast shows at a time; a new one replaces it at once. `Toast` is one shown toast with its
// flags and timers (the view only lays it out and animates it); `ToastCenter` holds the one that
// is current, and QML reaches it as `Toasts` (the host view shows `Toasts.current`).

#include "core/util/one_shot_timer.h"

#include <QtQml/qqmlregistration.h>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace oxlen {

class Timers;
class UiSettings;
class ToastCenter;

class Toast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Toasts are shown through Toasts.show.")
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(Type type READ type CONSTANT)
    // Empty unless both a label and an action were given; the button shows only then.
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)
    Q_PROPERTY(bool hasAction READ hasAction CONSTANT)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // False when animations are off: the view then shows and hides without fading or sliding.
    Q_PROPERTY(bool animated READ animated CONSTANT)
public:
    enum class Type { Success, Error, Info };
    Q_ENUM(Type)
    // Shown: entering or staying; Leaving: the exit animation runs; Removed: gone.
    enum class Phase { Shown, Leaving, Removed };
    Q_ENUM(Phase)

    static constexpr std::chrono::milliseconds kAnimation{250};
    static constexpr std::chrono::milliseconds kShortDuration{3000};
    static constexpr std::chrono::milliseconds kUndoDuration{5000};
    static constexpr std::chrono::milliseconds kLongDuration{6000};

    // The time a toast stays: its duration; twice that under accessible navigation, and then at
    // least 10 s with an action.
    static std::chrono::milliseconds visibleTime(std::chrono::milliseconds duration, bool hasAction,
                                                 bool accessibleNavigation);

    ~Toast() override;

    QString message() const { return message_; }
    Type type() const { return type_; }
    QString actionLabel() const { return hasAction() ? actionLabel_ : QString(); }
    bool hasAction() const { return !actionLabel_.isEmpty() && bool(action_); }
    Phase phase() const { return phase_; }
    bool animated() const { return animated_; }
    bool disposed() const { return disposed_; }
    bool actionRun() const { return actionRun_; }
    bool dismissing() const { return dismissing_; }

    // The view calls these. `attached` once its view is first shown (starts the visible time);
    // `detached` when its view goes; `dismiss` for a tap or the screen reader's dismiss;
    // `swiped` for a sideways swipe (the swipe was the exit); `runAction` for the button.
    Q_INVOKABLE void attached();
    Q_INVOKABLE void detached();
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void swiped();
    Q_INVOKABLE void runAction();

Q_SIGNALS:
    void phaseChanged();

private:
    friend class ToastCenter;
    Toast(ToastCenter& center, QString message, Type type, std::chrono::milliseconds duration, QString actionLabel,
          std::function<void()> action, Timers& timers, const UiSettings& settings);

    // The controller's remove: nothing once disposed.
    void remove();
    // Takes the toast off the screen, whether or not it is disposed.
    void removeNow();
    void supersede();

    ToastCenter& center_;
    QString message_;
    Type type_;
    std::chrono::milliseconds duration_;
    QString actionLabel_;
    std::function<void()> action_;
    const UiSettings& settings_;
    std::unique_ptr<OneShotTimer> hideTimer_;
    std::unique_ptr<OneShotTimer> exitTimer_;
    Phase phase_ = Phase::Shown;
    bool animated_;
    bool started_ = false;
    bool viewGone_ = false;
    bool dismissing_ = false;
    bool disposed_ = false;
    bool actionRun_ = false;
};

class ToastCenter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Toasts)
    QML_SINGLETON
    Q_PROPERTY(oxlen::Toast* current READ current NOTIFY currentChanged)
public:
    // Null parts: those of the views' environment at the time of each toast.
    // (No default constructor: QML would make its own instead of calling create().)
    ToastCenter(Timers* timers, UiSettings* settings, QObject* parent = nullptr);
    ~ToastCenter() override;
    // The process's toasts.
    static ToastCenter& instance();
    static ToastCenter* create(QQmlEngine*, QJSEngine*);

    Toast* current() const { return current_; }

    // Shows a toast at once, replacing the one showing. An action shows as a button only with a
    // label; it runs at most once and removes the toast.
    Toast* present(const QString& message, Toast::Type type = Toast::Type::Info,
                   std::chrono::milliseconds duration = Toast::kShortDuration, const QString& actionLabel = {},
                   std::function<void()> action = {});
    // The same for QML: a duration in ms (0: 3 s) and a function as the action.
    Q_INVOKABLE oxlen::Toast* show(const QString& message, oxlen::Toast::Type type, int durationMs,
                                   const QString& actionLabel, const QJSValue& action);
    Q_INVOKABLE oxlen::Toast* show(const QString& message, oxlen::Toast::Type type = oxlen::Toast::Type::Info,
                                   int durationMs = 0);

Q_SIGNALS:
    void currentChanged();

private:
    friend class Toast;
    void cleared(Toast* toast);

    Timers* timers_;
    UiSettings* settings_;
    QPointer<Toast> current_;
};

}  // namespace oxlen
