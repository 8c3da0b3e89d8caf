// oxlen-bench window-start PROGRAM REFERENCE [RUNS]: cold start of two window programs on the
// current X display, timed from outside: from the start of the process to the first change of the
// screen's centre pixel (where both windows open). The two alternate, each run with fresh XDG
// folders; prints the best of each and their ratio.
#include "bench_kind.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#ifdef OXLEN_BENCH_X11
#include <xcb/xcb.h>
#endif

namespace oxlen::bench {
namespace {

#ifdef OXLEN_BENCH_X11
struct Screen {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int16_t x = 0;
    int16_t y = 0;
};

// The pixel at the screen's centre, or ~0 when it cannot be read.
uint32_t centrePixel(const Screen& screen) {
    auto cookie =
        xcb_get_image(screen.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, screen.x, screen.y, 1, 1, ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(screen.connection, cookie, nullptr);
    if (!reply) return ~0u;
    uint32_t pixel = 0;
    const int length = xcb_get_image_data_length(reply);
    if (length >= 4) pixel = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply)) & 0xFFFFFFu;
    free(reply);
    return pixel;
}

// Milliseconds from the program's start to its first pixel at the centre; negative on failure.
double oneStart(const Screen& screen, const QString& program) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        environment.insert(QLatin1String(name), home.path());
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    // No session bus: nothing may start one on the display's behalf (the host reads the bus only
    // after its first frame anyway).
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath("no-bus"));
    const uint32_t before = centrePixel(screen);
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    double ms = -1;
    while (clock.elapsed() < 30000) {
        if (centrePixel(screen) != before) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        if (process.state() == QProcess::NotRunning && !process.waitForStarted(0)) break;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Let the screen go back to what it showed before the next run.
    for (int i = 0; i < 200 && centrePixel(screen) != before; ++i) QThread::msleep(10);
    return ms;
}
#endif

int run(const KindArgs& args) {
    if (args.positional.size() < 2) {
        std::fprintf(stderr, "usage: oxlen-bench window-start PROGRAM REFERENCE [RUNS]\n");
        return 2;
    }
#ifdef OXLEN_BENCH_X11
    const int runs = args.positional.size() > 2 ? args.positional[2].toInt() : 7;
    Screen screen;
    int number = 0;
    screen.connection = xcb_connect(nullptr, &number);
    if (!screen.connection || xcb_connection_has_error(screen.connection)) {
        std::fprintf(stderr, "oxlen-bench: no X display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(screen.connection));
    for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
    screen.root = it.data->root;
    screen.x = int16_t(it.data->width_in_pixels / 2);
    screen.y = int16_t(it.data->height_in_pixels / 2);
    double best[2] = {-1, -1};
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 2; ++which) {
            const double ms = oneStart(screen, args.positional[which]);
            if (ms >= 0 && (best[which] < 0 || ms < best[which])) best[which] = ms;
        }
    }
    xcb_disconnect(screen.connection);
    std::printf("program_ms=%.1f reference_ms=%.1f ratio=%.2f\n", best[0], best[1],
                best[1] > 0 ? best[0] / best[1] : 0.0);
    return best[0] < 0 || best[1] < 0 ? 1 : 0;
#else
    std::fprintf(stderr, "oxlen-bench: built without X11\n");
    return 2;
#endif
}

const RegisterKind registered(QStringLiteral("window-start"),
                              {QStringLiteral("window-start PROGRAM REFERENCE [RUNS]"), run});

}  // namespace
}  // namespace oxlen::bench
