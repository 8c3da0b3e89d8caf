/*
 * Shows one transient message at a time and takes it from Shown through Leaving to Removed.
 * ToastCenter::present() supersedes the toast in the slot, puts a new one there and emits; the
 * hide timer starts only when the view calls attached(). Dismissal, by that timer or by the view,
 * passes through Leaving, while a swipe, the action or a newer toast goes straight to removal.
 * These paths end in removeNow(), which empties the slot through cleared() and schedules the
 * toast's deletion.
 */
#include "ui/design/toasts.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/timers.h"
#include "ui/design/ui_environment.h"
#include "ui/design/ui_settings.h"

#include <QJSEngine>

#include <algorithm>

namespace oxlen {

using std::chrono::milliseconds;

// Under accessible navigation a 3000 ms toast stays 6000 ms, or 10000 ms if it has an action; a
// 6000 ms one stays 12000 ms either way.
milliseconds Toast::visibleTime(milliseconds duration, bool hasAction, bool accessibleNavigation) {
    if (!accessibleNavigation) return duration;
    milliseconds visible = duration * 2;
    if (hasAction) visible = std::max(visible, milliseconds(10000));
    return visible;
}

Toast::Toast(ToastCenter& center, QString message, Type type, milliseconds duration, QString actionLabel,
             std::function<void()> action, Timers& timers, const UiSettings& settings)
    : center_(center),
      message_(std::move(message)),
      type_(type),
      duration_(duration),
      actionLabel_(std::move(actionLabel)),
      action_(std::move(action)),
      settings_(settings),
      hideTimer_(timers.oneShot()),
      exitTimer_(timers.oneShot()),
      animated_(!settings.motionReduced()) {}

Toast::~Toast() = default;

void Toast::attached() {
    guarded([&] {
        // A view that attaches again does not restart the visible time.
        if (started_ || disposed_ || phase_ == Phase::Removed) return;
        started_ = true;
        const milliseconds visible = visibleTime(duration_, hasAction(), settings_.accessibleNavigation());
        hideTimer_->arm(int(visible.count()), [this] { guarded([&] { dismiss(); }); });
    });
}

void Toast::detached() {
    viewGone_ = true;
    hideTimer_->disarm();
    exitTimer_->disarm();
}

void Toast::dismiss() {
    guarded([&] {
        if (dismissing_ || viewGone_ || disposed_ || phase_ == Phase::Removed) return;
        dismissing_ = true;
        hideTimer_->disarm();
        phase_ = Phase::Leaving;
        Q_EMIT phaseChanged();
        // Checks the flags again because handlers of phaseChanged, or events during the 250 ms
        // exit, may have ended the toast or its view first.
        const auto finish = [this] {
            guarded([&] {
                if (!viewGone_ && !disposed_) remove();
            });
        };
        if (!animated_) return finish();
        exitTimer_->arm(int(kAnimation.count()), finish);
    });
}

void Toast::swiped() {
    guarded([&] {
        hideTimer_->disarm();
        remove();
    });
}

void Toast::runAction() {
    guarded([&] {
        if (disposed_ || actionRun_ || !hasAction()) return;
        // Both flags are set before removeNow() emits, so a handler that calls back into
        // runAction() or dismiss() finds nothing left to do.
        actionRun_ = true;
        disposed_ = true;
        // The action may show the next toast; this one is gone first.
        std::function<void()> action = action_;
        removeNow();
        action();
    });
}

void Toast::remove() {
    if (disposed_) return;
    removeNow();
}

void Toast::removeNow() {
    hideTimer_->disarm();
    exitTimer_->disarm();
    // A second call stops here, so the slot is cleared and deletion scheduled only once.
    if (phase_ == Phase::Removed) return;
    phase_ = Phase::Removed;
    center_.cleared(this);
    Q_EMIT phaseChanged();
    // Deferred because the caller can be one of this object's own timer callbacks or methods,
    // still running when this returns.
    deleteLater();
}

void Toast::supersede() {
    disposed_ = true;
    removeNow();
}

ToastCenter::ToastCenter(Timers* timers, UiSettings* settings, QObject* parent)
    : QObject(parent), timers_(timers), settings_(settings) {}

ToastCenter::~ToastCenter() {
    // The toast has no QObject parent, so it is deleted here; the QPointer is null if it has
    // already gone.
    if (current_) delete current_.data();
}

ToastCenter& ToastCenter::instance() {
    static ToastCenter* center = new ToastCenter(nullptr, nullptr);  // lives with the process
    return *center;
}

ToastCenter* ToastCenter::create(QQmlEngine*, QJSEngine*) {
    ToastCenter* center = &instance();
    QJSEngine::setObjectOwnership(center, QJSEngine::CppOwnership);
    return center;
}

Toast* ToastCenter::present(const QString& message, Toast::Type type, milliseconds duration, const QString& actionLabel,
                            std::function<void()> action) {
    // The one showing is superseded: its timers and exit do nothing more, and it goes at once.
    if (current_) current_->supersede();
    Timers& timers = timers_ ? *timers_ : UiEnvironment::current().timers();
    const UiSettings& settings = settings_ ? *settings_ : UiEnvironment::current().settings();
    auto* toast = new Toast(*this, message, type, duration, actionLabel, std::move(action), timers, settings);
    // A parentless object returned to QML from an invokable would otherwise belong to the
    // JavaScript engine, whose garbage collector could delete it while it shows.
    QJSEngine::setObjectOwnership(toast, QJSEngine::CppOwnership);
    current_ = toast;
    Q_EMIT currentChanged();
    return toast;
}

Toast* ToastCenter::show(const QString& message, Toast::Type type, int durationMs, const QString& actionLabel,
                         const QJSValue& action) {
    std::function<void()> run;
    // Anything not callable leaves `run` empty, so hasAction() is false and the label is hidden
    // too.
    if (action.isCallable()) {
        run = [action] {
            const QJSValue result = QJSValue(action).call();
            if (result.isError()) qCWarning(logApp) << "toast action failed:" << result.toString();
        };
    }
    return present(message, type, durationMs > 0 ? milliseconds(durationMs) : Toast::kShortDuration, actionLabel,
                   std::move(run));
}

Toast* ToastCenter::show(const QString& message, Toast::Type type, int durationMs) {
    return present(message, type, durationMs > 0 ? milliseconds(durationMs) : Toast::kShortDuration);
}

void ToastCenter::cleared(Toast* toast) {
    // Only the current toast clears the slot: an old one finishing late leaves a newer one.
    if (current_ != toast) return;
    current_ = nullptr;
    Q_EMIT currentChanged();
}

}  // namespace oxlen

#include "moc_toasts.cpp"
