// The host program: one instance per user session, the main window with the application library
// in it, and the event loop until the window is closed. It reads no configuration and no option.

#include "core/util/log.h"
#include "core/util/process_allocator.h"
#include "host/application_preload.h"
#include "host/engine_project.h"
#include "host/host_messenger.h"
#include "host/host_window.h"
#include "host/platform/desktop_portal.h"
#include "host/platform/display.h"
#include "host/platform/entry_point_arguments.h"
#include "host/platform/gl_driver.h"
#include "host/platform/single_instance.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include <memory>

using namespace oxlen;
using namespace oxlen::host;

namespace {

QString portalWindowId(const QWindow* window) {
    if (!window || !window->handle() || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    return QStringLiteral("x11:%1").arg(quintptr(window->winId()), 0, 16);
}

}  // namespace

int main(int argc, char** argv) {
    tuneProcessAllocator();
    preferX11OnWayland();

    // The lock before anything else: a later start only hands over and leaves. A lock that cannot
    // be had at all (no runtime folder) only costs the protection, never the start.
    SingleInstance instance;
    if (instance.tryLock() == SingleInstance::Lock::heldElsewhere) {
        instance.notifyRunningInstance();
        return 0;
    }

    QString reason;
    if (!displayAvailable(&reason)) {
        qCWarning(logHost).noquote() << "oxlen cannot open its window:" << reason;
        return 1;
    }

    // Loaded meanwhile: the toolkit and the window take longer than the library. The library's
    // read ahead makes Qt objects on that thread before the application object exists: the lock's
    // object, made above on this thread, has made this one Qt's main thread already.
    ApplicationPreload preload(ApplicationPreload::nextToProgram());

    const QByteArrayList arguments = EntryPointArguments(argc, argv);
    // The toolkit sees none of the arguments: they are the application's, which reads none.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QGuiApplication application(toolkitArgc, toolkitArgv);
    HostWindow::selectOpenGl();

    HostMessenger messenger;
    HostWindow* window = nullptr;
    HostWindow::Services services;
    services.loadApplication = [&preload](const EngineProject& project, Messenger* hostMessenger) {
        preload.wait();
        return loadApplicationLibrary(project, hostMessenger);
    };
    services.powerRequest = [&window]() -> std::unique_ptr<PowerRequest> {
        return std::make_unique<PortalPowerRequest>(QDBusConnection::sessionBus(),
                                                    QString::fromLatin1(desktopPortalService), portalWindowId(window));
    };
    services.appearance = []() -> std::unique_ptr<SystemAppearance> {
        return std::make_unique<PortalAppearance>(QDBusConnection::sessionBus(),
                                                  QString::fromLatin1(desktopPortalService));
    };

    auto hostWindow = std::make_unique<HostWindow>(EngineProject::nextToProgram(arguments), messenger, services);
    window = hostWindow.get();
    // Listening before the window shows (it shows while the application loads): a later start that
    // sees the window finds the socket. Its requests are read once the event loop runs.
    QObject::connect(&instance, &SingleInstance::activationRequested, hostWindow.get(), &HostWindow::activate);
    instance.listen();
    if (!hostWindow->CreateNativeWindow(QStringLiteral("Oxlen"), QPoint(10, 10), QSize(1280, 800))) {
        qCWarning(logHost) << "oxlen cannot start its application";
        return 1;
    }
    hostWindow->QuitWhenClosed(true);

    const int code = application.exec();
    hostWindow.reset();
#if defined(__SANITIZE_ADDRESS__)
    keepGlDriverLoaded();
#endif
    return code;
}
