#pragma once

// The one object the screens reach: it makes the application's parts (the core), starts them and
// hands out the narrow services, each the one way to its state: the sources, the library, the
// downloads, the settings and playback, and the shared state with its change signals. Everything
// else stays inside. Construction loads nothing. UI thread only.

#include "core/services/app/app_environment.h"

#include <memory>

// Declared only, so that every file including this one does not parse the futures; a caller that
// uses a result includes <QFuture>.
template <typename T>
class QFuture;

namespace oxlen {

class AppCore;
class AppLifecycleSource;
class AppState;
class AutoRefreshScheduler;
class CrashReporting;
class DownloadsFacade;
class LibraryFacade;
class PlaybackUrls;
class SettingsController;
class SourceOperations;
class UsageCounter;

// Not a QObject: its changes are told by the state it hands out, and the header stays cheap.
class AppController {
public:
    // `scheduler` (may be null: every use is skipped) and `crashReporting` must outlive the
    // controller, like everything `environment` names.
    AppController(AutoRefreshScheduler* scheduler, CrashReporting& crashReporting, AppEnvironment environment = {});
    // Leaves no hook, listener or timer behind.
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // Restores the active source, the source list, the settings, the watch state and the downloads,
    // then loads the cached catalog in the background. Never fails: an error is kept in the
    // state's initError. While a start-up runs every call answers that run.
    QFuture<void> initialize();
    // A new start-up, only when none runs and none has succeeded.
    QFuture<void> retryInitialize();
    // What the entry runs once the first frame has been built: the start-up, and the usage
    // counter (made once) started with its pending result. Answers the start-up's result.
    QFuture<void> startAfterFirstFrame();
    // None before that, and in a build without a usage address.
    UsageCounter* usageCounter() const;

    // Start-up and loading state, and the notifications of every change.
    const AppState& state() const;
    SourceOperations& sources();
    LibraryFacade& library();
    DownloadsFacade& downloads();
    SettingsController& settings();
    PlaybackUrls& playback();
    // The application's lifecycle states, for the screens that save when the application leaves.
    AppLifecycleSource& lifecycle();

private:
    std::unique_ptr<AppCore> core_;
};

}  // namespace oxlen
