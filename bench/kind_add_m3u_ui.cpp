// oxlen-bench add-m3u-ui PLAYLIST [RUNS]: the first source added from the window. The playlist
// file is served over loopback; the real root shows the welcome screen, the address is typed into
// the form's field as key events and Enter submits it; timed until the shell shows the new source
// with its catalog loaded. In the same run the controller's add alone on the same address, without
// a window. Each run starts with empty folders; best of RUNS (3) each, then the ratio and the
// longest freeze of the event loop during the window's adds:
//   xvfb-run -a oxlen-bench add-m3u-ui playlist.m3u   ->   last line "ui/core=<r> stall_ms=<s>"
#include "bench_await.h"
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"
#include "stall_meter.h"

#include "core/models/app_session.h"
#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/source_operations.h"
#include "features/onboarding/welcome_screen_state.h"
#include "features/shell/app_root_view.h"
#include "features/shell/root_view_model.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace oxlen::bench {
namespace {

// Serves one body to every request, on a thread of its own (so serving never freezes the loop).
class LoopbackServer {
public:
    explicit LoopbackServer(QByteArray body) : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(port_); }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            QByteArray request;
            char buffer[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, int(n));
            }
            const QByteArray head =
                "HTTP/1.1 200 OK\r\nContent-Type: audio/x-mpegurl\r\nConnection: close\r\n"
                "Content-Length: " +
                QByteArray::number(body_.size()) + "\r\n\r\n";
            sendAll(client, head);
            sendAll(client, body_);
            ::close(client);
        }
    }
    static void sendAll(int client, const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(client, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += n;
        }
    }

    QByteArray body_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

QQuickItem* findNamed(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findNamed(child, name)) return found;
    return nullptr;
}

template <class F>
bool spinUntil(F done, int limitMs = 600000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void key(QQuickWindow& window, int code, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &release);
}

// One add from the window; -1 when it failed.
double uiAdd(const QString& url, double& stallMs) {
    ControllerBench parts;
    QQuickWindow window;
    window.resize(1280, 800);
    AppRootView root(parts.crashReporting, parts.environment());
    root.setParentItem(window.contentItem());
    root.setSize(QSizeF(1280, 800));
    root.start();
    window.show();
    window.requestActivate();
    if (!spinUntil([&] { return findNamed(window.contentItem(), QStringLiteral("welcome")) != nullptr; }, 30000))
        return -1;
    auto* screen = findNamed(window.contentItem(), QStringLiteral("welcome-screen"));
    auto* state = screen ? screen->property("model").value<WelcomeScreenState*>() : nullptr;
    if (!state) return -1;
    state->showForm();
    state->selectType(1);
    QQuickItem* field = nullptr;
    if (!spinUntil(
            [&] { return (field = findNamed(window.contentItem(), QStringLiteral("source-playlist-url-input"))); },
            10000))
        return -1;
    field->forceActiveFocus();
    for (const QChar c : url) key(window, c.unicode() < 128 ? QKeySequence(QString(c))[0].key() : 0, QString(c));
    if (state->playlistUrl() != url) {
        std::fprintf(stderr, "the typed address did not reach the field\n");
        return -1;
    }
    StallMeter stalls;
    stalls.start();
    QElapsedTimer timer;
    timer.start();
    key(window, Qt::Key_Return, QStringLiteral("\r"));
    AppController& controller = *root.controller();
    const bool shown = spinUntil([&] {
        return root.model()->page() == RootViewModel::Page::Shell && !controller.sources().busy() &&
               !controller.state().isLoading();
    });
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    stallMs = std::max(stallMs, stalls.longestMs());
    return shown ? ms : -1;
}

double coreAdd(const QString& url, double& stallMs) {
    ControllerBench parts;
    AppController controller(nullptr, parts.crashReporting, parts.environment());
    await(controller.initialize());
    StallMeter stalls;
    stalls.start();
    QElapsedTimer timer;
    timer.start();
    try {
        await(controller.sources().addM3uUrl(QStringLiteral("My Playlist"), url));
    } catch (...) {
        return -1;
    }
    stallMs = std::max(stallMs, stalls.longestMs());
    return double(timer.nsecsElapsed()) / 1e6;
}

int runAddM3uUi(const KindArgs& args) {
    if (args.positional.isEmpty()) {
        std::fprintf(stderr, "usage: oxlen-bench add-m3u-ui PLAYLIST [RUNS]\n");
        return 2;
    }
    const int runs = args.positional.size() > 1 ? std::max(1, args.positional[1].toInt()) : 3;
    LoopbackServer server(readFileOrExit(args.positional[0]));
    double bestUi = -1, bestCore = -1, stall = 0, coreStall = 0;
    for (int i = 0; i < runs; ++i) {
        const double ui = uiAdd(server.url(), stall);
        const double core = coreAdd(server.url(), coreStall);
        std::printf("run %d ui_ms=%.1f core_ms=%.1f\n", i + 1, ui, core);
        std::fflush(stdout);
        if (ui < 0 || core < 0) return 1;
        bestUi = bestUi < 0 ? ui : std::min(bestUi, ui);
        bestCore = bestCore < 0 ? core : std::min(bestCore, core);
    }
    // The core add's own longest freeze, for comparison: what the window adds on top of it.
    std::printf("ui_ms=%.1f core_ms=%.1f core_stall_ms=%.1f\n", bestUi, bestCore, coreStall);
    std::printf("ui/core=%.2f stall_ms=%.1f\n", bestUi / bestCore, stall);
    return 0;
}

const RegisterKind registered(QStringLiteral("add-m3u-ui"),
                              BenchKind{QStringLiteral("add-m3u-ui PLAYLIST [RUNS]"), runAddM3uUi, quickApplication});

}  // namespace
}  // namespace oxlen::bench
