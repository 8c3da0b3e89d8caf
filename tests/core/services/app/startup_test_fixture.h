/*
 * Builds a controller in its constructor and can replace it through make(), while the folders,
 * scheduler, clock and server stay the same, so a second make() acts as a restart over what the
 * first run left behind. Tests put a profile and a catalog in place through the controller's own
 * store, then start() runs the start-up and waits for the catalog. A test that holds the frame end
 * must set the flag before the start-up asks for it.
 */
#pragma once

// One controller over SQLite preferences and catalog files in a temporary folder, a keyring in
// memory, loopback HTTP, manual time and a frame end the test releases; the state the start-up
// keeps is read from the core.

#include "core/net/connectivity.h"
#include "core/net/http_client.h"
#include "core/services/app/app_core.h"
#include "core/services/app/app_startup.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/app/playback_urls.h"
#include "core/services/app/source_onboarding.h"
#include "core/services/app/source_operations.h"
#include "core/services/library/catalog_index.h"
#include "core/services/storage/image_cache_service.h"
#include "core/services/storage/local_store.h"

#include "support/controller_environment.h"
#include "support/fake_http_server.h"
#include "support/futures.h"
#include "support/items.h"
#include "support/manual_time.h"
#include "support/memory_preferences_store.h"
#include "support/memory_secure_store.h"
#include "support/qstring_printer.h"
#include "support/scripted_connectivity.h"
#include "support/source_profiles.h"

#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace oxlen {

namespace test {

class StartupTest : public ::testing::Test, protected test::ControllerEnvironment {
protected:
    // make() runs in the body, once every member below has been initialized, because it hands out
    // the scheduler and reads the frame state.
    StartupTest() { make(); }
    // The controller goes first, while the scheduler it points to and the promise its callback
    // reads still exist.
    ~StartupTest() override { controller.reset(); }

    // The old controller is destroyed before the new one is built, so two never share the
    // scheduler. A null `prefs` keeps the environment's own preferences.
    void make(MemoryPreferencesStore* prefs = nullptr) {
        controller.reset();
        AppEnvironment env = environment();
        env.frameEnd = [this] {
            ++frames;
            // Read on each call, so the flag can change after make(). One promise serves every
            // held frame: once it is finished, later calls get a completed future.
            if (holdFrame) return frame->future();
            return yieldToLoop(controller.get());
        };
        if (prefs) env.preferences = prefs->opener();
        controller = std::make_unique<AppCore>(&scheduler, crashReporting, env);
    }
    AppCore& c() { return *controller; }
    AppSession& session() { return c().session(); }

    // The profile stored as the active one and as the only registered source.
    void store(const PlaylistProfile& profile, const std::optional<QString>& user = std::nullopt,
               const std::optional<QString>& pass = std::nullopt) {
        test::await(c().store().saveProfile(
            profile, [] { return true; }, user, pass));
        c().store().saveSourceRegistry({profile});
    }
    void storeCatalog(const QString& id, const MediaList& items) { test::await(c().store().saveCatalog(id, items)); }

    void start() {
        test::await(c().initialize());
        // The end of initialize() does not count as the catalog being loaded, hence the second
        // wait. A failure here returns from start() only, not from the calling test.
        ASSERT_TRUE(waitUntil([&] { return !c().state().startupCatalogLoading(); }));
    }
    QStringList catalogIds() {
        QStringList ids;
        // A null list gives the same empty result as a catalog without items.
        if (const SharedMediaList& items = c().catalogIndex().items())
            for (const MediaItemPtr& item : *items) ids.append(item->id());
        return ids;
    }
    QString catalogPath(const QString& id) const { return folders.support + "/" + LocalStore::catalogFileName(id); }

    FakeHttpServer server;
    AutoRefreshScheduler scheduler{0, AutoRefreshScheduler::kDefaultRetryDelayMs, clock, timers};
    int frames = 0;
    bool holdFrame = false;
    std::unique_ptr<QPromise<void>> frame = [] {
        auto p = std::make_unique<QPromise<void>>();
        // Started at once, so its futures count as running until the test finishes it; destroying
        // it unfinished cancels them.
        p->start();
        return p;
    }();
    std::unique_ptr<AppCore> controller;
};

}  // namespace test
}  // namespace oxlen
