#include "features/shell/app_root_view.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/auto_refresh_scheduler.h"
#include "core/services/app/crash_reporting.h"
#include "core/services/playback/desktop_window.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/timers.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace oxlen {

namespace {
constexpr QRgb background = 0xFF05070C;
constexpr QRgb mutedText = 0xFF8A93A6;
}  // namespace

AppRootView::AppRootView(Messenger* messenger, QWidget* parent) : QWidget(parent), messenger_(messenger) {
    // The controller with the automatic refresh off until the settings say otherwise.
    crashReporting_ = std::make_unique<CrashReporting>(SystemClock::instance());
    scheduler_ = std::make_unique<AutoRefreshScheduler>(0, AutoRefreshScheduler::kDefaultRetryDelayMs,
                                                        SystemClock::instance(), QtTimers::instance());
    AppEnvironment environment;
    environment.messenger = messenger_;
    controller_ = std::make_unique<AppController>(scheduler_.get(), *crashReporting_, std::move(environment));

    setObjectName(QStringLiteral("app-root"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(background));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(mutedText));
    setPalette(palette);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* title = new QLabel(QStringLiteral("Oxlen"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.5);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();

    // F11 toggles full screen, as the desktop shell's key will.
    auto* fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    fullScreen->setContext(Qt::WindowShortcut);
    connect(fullScreen, &QShortcut::activated, this, [this] { DesktopWindow(messenger_).toggleFullScreen(); });
}

AppRootView::~AppRootView() {
    controller_.reset();
}

void AppRootView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (firstFrameDrawn_) return;
    firstFrameDrawn_ = true;
    // The start-up and the usage counter begin once this frame is out, on the next loop turn.
    QMetaObject::invokeMethod(
        this, [this] { guarded([this] { controller_->startAfterFirstFrame(); }); }, Qt::QueuedConnection);
}

}  // namespace oxlen

#include "moc_app_root_view.cpp"
