#pragma once

// What the application controller is given instead of making it: folders, stores, the HTTP
// client, time, the artwork cache, the network view, the lifecycle source and the host channel
// that keeps the computer awake. Every field left empty is the real one, made (or, for the
// process-wide artwork cache, taken) by the controller. Nothing here is owned: what is given must
// outlive the controller.

#include "core/services/storage/preferences_store.h"
#include "core/services/storage/store_folders.h"

#include <QUrl>

#include <functional>
#include <optional>

// Declared only: the controller's header includes this one, and most of its users never touch a
// future.
template <typename T>
class QFuture;

namespace oxlen {

class AppLifecycleSource;
class Clock;
class ConnectivityProvider;
class ImageCacheService;
class Messenger;
class SecureStore;
class Timers;
namespace net {
class HttpClient;
}

struct AppEnvironment {
    std::optional<StoreFolders> folders;           // the platform's standard folders
    PreferencesOpener preferences;                 // SQLite in the support folder
    SecureStore* secure = nullptr;                 // the keyring
    net::HttpClient* http = nullptr;               // the Qt client (downloads get one of their own)
    const Clock* clock = nullptr;                  // the system clock
    Timers* timers = nullptr;                      // QTimers
    ImageCacheService* imageCache = nullptr;       // ImageCacheService::instance()
    ConnectivityProvider* connectivity = nullptr;  // QNetworkInformation
    AppLifecycleSource* lifecycle = nullptr;       // the application object's states
    Messenger* messenger = nullptr;                // the host's channels; none answers nothing
    // Completes when the frame being drawn has ended (the shell's hook); the next loop turn.
    std::function<QFuture<void>()> frameEnd;
    // Where usage events go; the build's (OXLEN_USAGE_URL), and none there means no counter.
    QUrl usageService;
};

}  // namespace oxlen
