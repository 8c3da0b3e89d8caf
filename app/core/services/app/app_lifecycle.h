#pragma once

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace oxlen {

// Where the application stands towards the user, as the desktop shell reports it.
enum class AppLifecycleState {
    resumed,   // visible and focused
    inactive,  // visible, not focused
    paused,    // minimised
    hidden,    // no window shown
    detached,  // no window at all (starting or ending)
};

// Tells its observers every change of the lifecycle state. An observer answers with the work the
// change started (saves to flush); `tell` completes when all of it has ended. The platform's
// source (QtAppLifecycleSource) feeds it from the application object; tests call `tell`.
class AppLifecycleSource {
public:
    using Observer = std::function<QFuture<void>(AppLifecycleState)>;
    using ObserverId = quint64;

    AppLifecycleSource();
    virtual ~AppLifecycleSource();
    AppLifecycleSource(const AppLifecycleSource&) = delete;
    AppLifecycleSource& operator=(const AppLifecycleSource&) = delete;

    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);
    int observerCount() const { return int(observers_.size()); }

    // The last state told; none before the first.
    const std::optional<AppLifecycleState>& state() const { return state_; }

    // Tells every observer, in the order they were added. Completes when the work of all of them
    // has ended, whatever its outcome; an observer that throws counts as done.
    QFuture<void> tell(AppLifecycleState state);

private:
    std::vector<std::pair<ObserverId, Observer>> observers_;
    ObserverId nextId_ = 1;
    std::optional<AppLifecycleState> state_;
    std::unique_ptr<QObject> context_;
};

class Timers;

// The application object's states: active -> resumed, inactive -> inactive, hidden or suspended
// -> paused (only a QGuiApplication has them), and aboutToQuit -> detached. At quit the event loop
// has ended, so the saves the observers start would never run: the quit handler runs a loop of its
// own until that work has ended, at most `quitLimit`.
class QtAppLifecycleSource final : public AppLifecycleSource {
public:
    static constexpr std::chrono::milliseconds kQuitLimit{3000};

    // `timers` gives the quit limit's timer and must outlive the source.
    explicit QtAppLifecycleSource(Timers& timers, std::chrono::milliseconds quitLimit = kQuitLimit);
    ~QtAppLifecycleSource() override;

    static AppLifecycleState stateOf(Qt::ApplicationState state);

    // The application object's two signals land here.
    void onApplicationState(Qt::ApplicationState state);
    // True when the observers' work ended within the limit.
    bool onAboutToQuit();

private:
    Timers& timers_;
    std::chrono::milliseconds quitLimit_;
    QObject connections_;
};

}  // namespace oxlen
