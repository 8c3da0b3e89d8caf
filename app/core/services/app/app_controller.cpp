#include "core/services/app/app_controller.h"

#include "core/services/app/app_core.h"

namespace oxlen {

AppController::AppController(AutoRefreshScheduler* scheduler, CrashReporting& crashReporting,
                             AppEnvironment environment)
    : core_(std::make_unique<AppCore>(scheduler, crashReporting, std::move(environment))) {}

AppController::~AppController() = default;

QFuture<void> AppController::initialize() {
    return core_->initialize();
}

QFuture<void> AppController::retryInitialize() {
    return core_->retryInitialize();
}

QFuture<void> AppController::startAfterFirstFrame() {
    return core_->startAfterFirstFrame();
}

UsageCounter* AppController::usageCounter() const {
    return core_->usageCounter();
}

const AppState& AppController::state() const {
    return core_->state();
}

SourceOperations& AppController::sources() {
    return core_->sources();
}

LibraryFacade& AppController::library() {
    return core_->library();
}

DownloadsFacade& AppController::downloads() {
    return core_->downloads();
}

SettingsController& AppController::settings() {
    return core_->settings();
}

PlaybackUrls& AppController::playback() {
    return core_->playback();
}

AppLifecycleSource& AppController::lifecycle() {
    return core_->lifecycle();
}

}  // namespace oxlen
