#include "features/shell/app_root_view.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/playback/desktop_window.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/timers.h"
#include "ui/qml_module.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace oxlen {

AppRootView::AppRootView(Messenger* messenger, QQuickItem* parent) : QQuickItem(parent), messenger_(messenger) {
    // The controller with the automatic refresh off until the settings say otherwise.
    crashReporting_ = std::make_unique<CrashReporting>(SystemClock::instance());
    scheduler_ = std::make_unique<AutoRefreshScheduler>(0, AutoRefreshScheduler::kDefaultRetryDelayMs,
                                                        SystemClock::instance(), QtTimers::instance());
    AppEnvironment environment;
    environment.messenger = messenger_;
    controller_ = std::make_unique<AppController>(scheduler_.get(), *crashReporting_, std::move(environment));

    setObjectName(QStringLiteral("app-root"));
    setFlag(ItemIsFocusScope);
    engine_ = std::make_unique<QQmlEngine>();
    addQmlModuleImportPath(*engine_);
    QQmlComponent component(engine_.get(), qmlFileUrl(QStringLiteral("AppRoot")));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(this)}}));
    content_ = qobject_cast<QQuickItem*>(made.get());
    if (!content_) {
        for (const QQmlError& error : component.errors()) qCWarning(logUi).noquote() << error.toString();
        return;
    }
    made.release();
    content_->setParent(this);
    content_->setParentItem(this);
    content_->setFocus(true);
}

AppRootView::~AppRootView() {
    disconnect(frameSwapped_);
    // The QML goes first, then what it showed, then the engine that made it.
    delete std::exchange(content_, nullptr);
    controller_.reset();
    engine_.reset();
}

void AppRootView::toggleFullScreen() {
    guarded([this] { DesktopWindow(messenger_).toggleFullScreen(); });
}

void AppRootView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (content_) content_->setSize(newGeometry.size());
}

void AppRootView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange || firstFrameDrawn_) return;
    disconnect(frameSwapped_);
    // Emitted on the render thread: the start runs on the event loop, after the frame is out.
    if (value.window) {
        frameSwapped_ = connect(value.window, &QQuickWindow::frameSwapped, this, &AppRootView::firstFrameSwapped,
                                Qt::QueuedConnection);
    }
}

void AppRootView::firstFrameSwapped() {
    if (firstFrameDrawn_) return;
    firstFrameDrawn_ = true;
    disconnect(frameSwapped_);
    guarded([this] { controller_->startAfterFirstFrame(); });
}

}  // namespace oxlen

#include "moc_app_root_view.cpp"
