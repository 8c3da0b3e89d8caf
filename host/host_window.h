#pragma once

#include "host/engine_project.h"
#include "host/host_channels.h"
#include "host/host_messenger.h"
#include "host/platform/power_request.h"

#include <QElapsedTimer>
#include <QList>
#include <QQuickWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen::host {

// The background of the window until the application draws (the theme's background).
inline constexpr QRgb hostBackground = 0xFF05070C;

// The main window, a Qt Quick window: hosts the application's root item, answers the window and
// keep-awake channels and keeps the two window modes. Created hidden; shown once the root item is
// in place. The OpenGL graphics API must be chosen before it is made (selectOpenGl): the media
// engine renders through OpenGL.
class HostWindow : public QQuickWindow, public WindowModes {
    Q_OBJECT
public:
    struct Services {
        AppLoader loadApplication;
        KeepAwakeChannel::Factory powerRequest;
        std::function<std::unique_ptr<SystemAppearance>()> appearance;  // may be empty
    };

    HostWindow(EngineProject project, HostMessenger& messenger, Services services);
    ~HostWindow() override;

    // Places the window (origin and size in logical pixels) and starts the application; false when
    // it cannot start.
    bool CreateNativeWindow(const QString& title, QPoint origin, QSize size);
    void QuitWhenClosed(bool flag) { quitOnClose_ = flag; }

    // Another start asked for the window: restored when minimised, raised and activated.
    void activate();

    bool fullScreen() const override { return fullScreen_; }
    bool miniWindow() const override { return miniWindow_; }
    void SetFullScreen(bool flag) override;
    void SetMiniWindow(bool flag) override;
    void startWindowDrag() override;

    // The title bar's last applied look: none until the system's theme was read.
    std::optional<bool> darkTitleBar() const { return darkTitleBar_; }
    bool keepAwakeHeld() const { return keepAwake_.held(); }
    QSize normalMinimumSize() const { return normalMinimum_; }
    QQuickItem* rootItem() const { return rootItem_.get(); }

    // Qt Quick renders every window through OpenGL from now on; before the first window.
    static void selectOpenGl();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Placement {
        QRect geometry;  // the normal (not maximised, not full-screen) client rectangle
        Qt::WindowStates state;
    };

    bool AfterCreate();
    void BeforeDestroy();
    void ApplyTitleBarTheme(bool dark);
    void watchAppearance();
    void placeWithFrame();
    void firstFrameSwapped();
    void frameOut();
    void syncWhenRendered();
    void fitRootItem();
    Placement currentPlacement() const;
    void restorePlacement(const Placement& placement);
    QSize frameSize() const;
    void awaitAnswer(QSize size);
    bool answerDue(QSize size);

    EngineProject project_;
    HostMessenger& messenger_;
    Services services_;
    KeepAwakeChannel keepAwake_;
    AppEntryResult app_;
    std::unique_ptr<QQuickItem> rootItem_;
    std::unique_ptr<SystemAppearance> appearance_;
    bool created_ = false;
    bool painted_ = false;
    // Set on the render thread from the start of a frame's drawing until its swap: a frame asked
    // for meanwhile is synchronised after the swap instead of blocking the event loop until then.
    std::shared_ptr<std::atomic<bool>> rendering_ = std::make_shared<std::atomic<bool>>(false);
    bool syncDeferred_ = false;
    QElapsedTimer deferredClock_;  // since the sync was deferred
    bool destroyed_ = false;
    bool quitOnClose_ = false;
    bool exitAllowed_ = false;
    bool exitAsked_ = false;
    QSize normalMinimum_;
    struct InitialPlacement {
        QRect workArea;
        QPoint origin;
        QSize size;
    };
    std::optional<InitialPlacement> placement_;
    QElapsedTimer placementClock_;  // since the first look at the frame
    bool placementRecheck_ = false;

    bool fullScreen_ = false;
    Placement fullScreenRestore_;
    bool miniWindow_ = false;
    Placement miniRestore_;
    Qt::WindowFlags miniRestoreFlags_;
    QRect lastMiniGeometry_;
    QSize decoratedFrame_;        // the frame the window had when it last had one
    QList<QSize> awaited_;        // sizes asked of the window manager, in order, whose answers may be on their way
    QElapsedTimer awaitedClock_;  // since the last of them was asked
    bool adjusting_ = false;
    std::optional<QRect> restoring_;  // a geometry put back after full screen, until it holds
    QElapsedTimer restoreClock_;
    QRect lastNormalGeometry_;  // the window's last geometry while neither maximised nor full screen
    std::optional<bool> darkTitleBar_;
    WId themedWindow_ = 0;
};

}  // namespace oxlen::host
