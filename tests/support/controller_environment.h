#pragma once

// What a test gives an application controller instead of the real parts: folders in a temporary
// directory, a keyring in memory, the Qt HTTP client, manual time, scripted connectivity, a
// lifecycle the test tells and an artwork cache of its own. A fixture derives from it, so the
// controller it makes (a member of the fixture) goes before all of this.

#include "core/net/http_client.h"
#include "core/services/app/app_environment.h"
#include "core/services/app/app_lifecycle.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/store_folders.h"

#include "support/manual_time.h"
#include "support/memory_secure_store.h"
#include "support/scripted_connectivity.h"

#include <QTemporaryDir>

#include <memory>

namespace oxlen::test {

struct ControllerEnvironment {
    AppEnvironment environment() {
        AppEnvironment env;
        env.folders = folders;
        env.secure = &keyring;
        env.http = http.get();
        env.clock = &clock;
        env.timers = &timers;
        env.imageCache = &imageCache;
        env.connectivity = &connectivity;
        env.lifecycle = &lifecycle;
        return env;
    }

    QTemporaryDir dir;
    StoreFolders folders{dir.filePath(QStringLiteral("support")), dir.filePath(QStringLiteral("cache"))};
    MemorySecureStore keyring;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    ManualClock clock;
    ManualTimers timers{&clock};
    ManualTimers cacheTimers{&clock};  // the artwork cache's own, apart from the controller's
    ScriptedConnectivity connectivity;
    AppLifecycleSource lifecycle;
    ImageCacheService imageCache{
        {[this] { return folders.cache; }, [] { return QString(); }}, *http, clock, cacheTimers};
    CrashReporting crashReporting{clock};
};

}  // namespace oxlen::test
