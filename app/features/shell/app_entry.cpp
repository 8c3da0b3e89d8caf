// The application library's one C entry, which the host program resolves by name: the
// application's main. The root item goes back empty, holding the first frame; the crash-report
// hook starts first (at most 3 s), then the controller and the root are made, once the window has
// synchronised its first frame (at the latest 20 ms after the entry): the renderer then makes its
// context and draws that frame while the root is made. The splash is drawn and the shell's fonts
// are resolved on workers meanwhile.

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
#include "features/shell/font_warmup.h"
#include "features/shell/splash_picture.h"
#include "features/shell/splash_warmup_item.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>

#include <chrono>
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

// Runs `run` once on the event loop: after the window that shows `root` has synchronised its first
// frame, or `limit` after this was made when no frame comes by then (a window manager slow to show
// the window). Gone with `root`.
class AfterFirstSync : public QObject {
public:
    AfterFirstSync(QQuickItem* root, std::function<void()> run, std::chrono::milliseconds limit)
        : QObject(root), run_(std::move(run)), limit_(oxlen::QtTimers::instance().oneShot()) {
        connect(root, &QQuickItem::windowChanged, this, &AfterFirstSync::watch);
        watch(root->window());
        limit_->arm(int(limit.count()), [this] { fire(); });
    }

private:
    void watch(QQuickWindow* window) {
        disconnect(synced_);
        // Emitted on the render thread while the event loop waits: taken once the loop goes on.
        if (window)
            synced_ =
                connect(window, &QQuickWindow::afterSynchronizing, this, &AfterFirstSync::fire, Qt::QueuedConnection);
    }
    void fire() {
        if (!run_) return;
        disconnect(synced_);
        limit_->disarm();
        std::exchange(run_, nullptr)();
    }

    std::function<void()> run_;
    std::unique_ptr<oxlen::OneShotTimer> limit_;
    QMetaObject::Connection synced_;
};

constexpr std::chrono::milliseconds firstSyncLimit{20};

}  // namespace

extern "C" Q_DECL_EXPORT bool oxlen_app_entry(const oxlen::AppEntryArguments& arguments,
                                              oxlen::AppEntryResult& result) {
    if (arguments.version != oxlen::appEntryVersion) return false;
    try {
        oxlen::SplashPicture::drawAhead();
        oxlen::warmFontsAhead();
        installReportHooks();
        oxlen::AppEnvironment environment;
        environment.messenger = arguments.messenger;
        auto root = std::make_unique<oxlen::AppRootView>(crashReporting(), std::move(environment));
        oxlen::AppRootView* view = root.get();
        new AfterFirstSync(
            view,
            [view] {
                // The splash's shader is built in a frame of its own, drawn while the root is made
                // (the window's first frame holds the event loop until it is on the screen).
                new oxlen::SplashWarmupItem(view);
                if (QQuickWindow* window = view->window()) {
                    QEvent request(QEvent::UpdateRequest);
                    QCoreApplication::sendEvent(window, &request);
                }
                oxlen::startCrashReportingThenRun(
                    [view] {
                        view->start();
                        // Without its QML the application has nothing to show (its errors are logged).
                        if (view->failed()) QCoreApplication::exit(1);
                    },
                    [] { return crashReporting().start(loadCrashReportingEnabled); }, oxlen::QtTimers::instance(),
                    view);
            },
            firstSyncLimit);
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
