// The application library's one C entry, which the host program resolves by name: the
// application's main. The root item goes back empty, holding the first frame; the crash-report
// hook starts first (at most 3 s), then the controller and the root are made.

#include "core/platform/app_entry.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/playback/prepare_player.h"
#include "core/services/storage/local_store.h"
#include "core/services/storage/qt_keychain_secure_store.h"
#include "core/services/storage/storage_failure.h"
#include "core/util/clock.h"
#include "core/util/timers.h"
#include "features/shell/app_root_view.h"
#include "features/shell/crash_reporting_start.h"

#include <QPointer>

#include <memory>
#include <stdexcept>

namespace {

// The hook of the whole run: the player's and the storage's reports go to it from now on.
oxlen::CrashReporting& crashReporting() {
    static oxlen::CrashReporting hook(oxlen::SystemClock::instance());
    return hook;
}

void installReportHooks() {
    oxlen::CrashReporting& hook = crashReporting();
    oxlen::preparePlayer([&hook](const QString& category, const QString& detail) {
        return hook.reportHandled(category, std::make_exception_ptr(std::runtime_error(detail.toStdString())));
    });
    oxlen::setStorageFailureHook(
        [&hook](const QString& code, std::exception_ptr error) { return hook.reportHandled(code, error); });
}

// The crash-report switch as stored, read through a store of its own.
bool loadCrashReportingEnabled() {
    oxlen::QtKeychainSecureStore secure;
    const oxlen::StoreFolders folders = oxlen::StoreFolders::standard();
    oxlen::LocalStore store(oxlen::LocalStore::sqlitePreferencesIn(folders.support), secure, folders);
    return store.loadCrashReportingEnabled();
}

}  // namespace

extern "C" Q_DECL_EXPORT bool oxlen_app_entry(const oxlen::AppEntryArguments& arguments,
                                              oxlen::AppEntryResult& result) {
    if (arguments.version != oxlen::appEntryVersion) return false;
    try {
        installReportHooks();
        oxlen::AppEnvironment environment;
        environment.messenger = arguments.messenger;
        auto root = std::make_unique<oxlen::AppRootView>(crashReporting(), std::move(environment));
        oxlen::AppRootView* view = root.get();
        oxlen::startCrashReportingThenRun([view] { view->start(); },
                                          [] { return crashReporting().start(loadCrashReportingEnabled); },
                                          oxlen::QtTimers::instance(), view);
        // Without its QML the application has nothing to show.
        if (root->failed()) return false;
        result.rootItem = root.release();
        // A shown player saves its position first.
        result.requestExit = [guard = QPointer<oxlen::AppRootView>(view)](std::function<void(bool)> answer) {
            if (!guard) return answer(true);
            guard->requestExit(std::move(answer));
        };
        return true;
    } catch (...) {
        return false;
    }
}
