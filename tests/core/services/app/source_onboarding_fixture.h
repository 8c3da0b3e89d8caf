#pragma once

// A controller over real parts for the add and activation tests: SQLite preferences and catalog
// files in a temporary folder, a keyring in memory (or the one given), the real HTTP client
// against loopback fakes, manual time and scripted connectivity.

#include "core/net/http_client.h"
#include "core/services/app/app_core.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_operations.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"

#include "support/futures.h"
#include "support/manual_time.h"
#include "support/memory_secure_store.h"
#include "support/scripted_connectivity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace oxlen {

namespace test {

class OnboardingFixture : public ::testing::Test {
protected:
    explicit OnboardingFixture(SecureStore* secure = nullptr) : secure_(secure ? secure : &keyring) { make(); }
    ~OnboardingFixture() override { controller.reset(); }

    // A new controller over a new, empty folder.
    void make() {
        controller.reset();
        dir = std::make_unique<QTemporaryDir>();
        folders = {dir->filePath(QStringLiteral("support")), dir->filePath(QStringLiteral("cache"))};
        keyring.values.clear();
        AppEnvironment env;
        env.folders = folders;
        env.secure = secure_;
        env.http = http.get();
        env.clock = &clock;
        env.timers = &timers;
        env.imageCache = &imageCache;
        env.connectivity = &connectivity;
        env.lifecycle = &lifecycle;
        env.preferences = preferences;
        controller = std::make_unique<AppCore>(&scheduler, crashReporting, env);
    }
    AppCore& c() { return *controller; }
    AppSession& session() { return c().session(); }

    // Runs the loop until the future ends; the retry policy's waits (1 s, 2 s) are let pass, and
    // with `timeouts` also the 25 s request limits (only once the server holds the request: the
    // limit would otherwise run out before the request was sent).
    template <class T>
    bool settle(const QFuture<T>& future, bool timeouts = false) {
        return waitUntil(
            [&] {
                if (future.isFinished()) return true;
                for (int delay : timers.armedDelays()) {
                    if (delay == 1000 || delay == 2000 || (timeouts && delay == 25000)) {
                        timers.advance(std::chrono::milliseconds(delay));
                        break;
                    }
                }
                return future.isFinished();
            },
            std::chrono::seconds(30));
    }
    // The future's value once settled; rethrows its failure.
    template <class T>
    T result(const QFuture<T>& future, bool timeouts = false) {
        EXPECT_TRUE(settle(future, timeouts));
        return test::finishedResult(future);
    }
    // The failure the future ended with once settled, or nothing when it completed normally.
    template <class T>
    std::exception_ptr outcome(const QFuture<T>& future, bool timeouts = false) {
        EXPECT_TRUE(settle(future, timeouts));
        return test::error(future, std::chrono::milliseconds(0));
    }
    bool catalogFileExists(const QString& id) const {
        return QFile::exists(QDir(folders.support).filePath(LocalStore::catalogFileName(id)));
    }
    // The ids of the catalog files in the support folder.
    QStringList catalogFiles() const {
        QStringList ids;
        for (const QString& name : QDir(folders.support).entryList({"catalog_*.json"}, QDir::Files))
            ids.append(name.mid(8, name.size() - 13));
        return ids;
    }
    // Waits until every queued catalog job (deletions included) has run.
    void drainCatalogJobs() {
        QFuture<void> drained = c().catalogStore().enqueue([] {
            QPromise<void> done;
            done.start();
            done.finish();
            return done.future();
        });
        ASSERT_TRUE(waitFor(drained));
    }

    std::unique_ptr<QTemporaryDir> dir;
    // Empty: SQLite in the support folder.
    PreferencesOpener preferences;
    StoreFolders folders;
    MemorySecureStore keyring;
    SecureStore* secure_;
    std::unique_ptr<net::HttpClient> http = net::makeDefaultHttpClient();
    ManualClock clock;
    ManualTimers timers{&clock};
    ManualTimers cacheTimers{&clock};
    ScriptedConnectivity connectivity;
    AppLifecycleSource lifecycle;
    ImageCacheService imageCache{
        {[this] { return folders.cache; }, [] { return QString(); }}, *http, clock, cacheTimers};
    CrashReporting crashReporting{clock};
    AutoRefreshScheduler scheduler{0, AutoRefreshScheduler::kDefaultRetryDelayMs, clock, timers};
    std::unique_ptr<AppCore> controller;
};

}  // namespace test
}  // namespace oxlen
