// oxlen-bench seek-ui CLIP [RUNS]: what the user waits for when seeking with the arrows, against
// the engine alone. Our side is the application's root (its real QML in a real window, the player's
// page over it) playing CLIP, a video file on disk (10 min of H.264 makes a fair test:
//   ffmpeg -f lavfi -i testsrc2=size=1280x720:rate=25:duration=600 -c:v libx264 -g 50
//          -pix_fmt yuv420p clip600.mp4):
// 20 Right-arrow presses as key events to the window, each its own burst (700 ms apart), each timed
// from the press to the first frame on the screen after the engine restarted at the new position.
// The engine side is an EnginePlayer with its video item in a window of the same size, seeking to
// the same targets. Each run starts a fresh process per side (which goes first alternates). Prints
// each run's medians, the best of each side and last "seek_ui/engine=<r>".
//
// oxlen-bench seek-ui-side CLIP ui|engine: one process of one side: prints "median_ms=<ms>".
#include "bench_kind.h"
#include "bench_stubs.h"
#include "bench_ui.h"

#include "core/services/app/app_controller.h"
#include "core/services/app/app_state.h"
#include "core/services/app/library_facade.h"
#include "core/services/app/source_operations.h"
#include "core/services/playback/engine_names.h"
#include "core/services/playback/engine_player.h"
#include "features/player/player_input.h"
#include "features/player/player_pages.h"
#include "features/player/player_video_host.h"
#include "features/player/video_item.h"
#include "features/shell/app_root_view.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace oxlen::bench {
namespace {

// Both sides make this many seeks of 10 s, so the clip must run for more than 200 s past the point
// where timing starts.
constexpr int kBursts = 20;
// The gap starts once a seek has shown its frame or timed out, so it comes on top of the seek's
// own time.
constexpr int kBurstGapMs = 700;
constexpr QSize kWindow(1280, 720);

// Runs this thread's event loop until `done` holds, and returns false after `limitMs`. The
// condition is tested before the deadline on each turn, so a result that arrives on the last turn
// still counts.
bool spinUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Waits in an event loop rather than sleeping, so playback, rendering and queued calls go on
// meanwhile.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Drops the -1 of seeks that timed out, and returns -1 itself if nothing is left. An even count
// averages the middle two: of 20 times, the sorted entries 9 and 10. Takes a copy because it
// filters and sorts.
double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The clip over loopback HTTP with byte ranges (an M3U entry needs a network address), served on
// a thread of its own so that neither side's event loop carries it. Both sides read through it.
class ClipServer {
public:
    explicit ClipServer(QString path) : path_(std::move(path)) {
        // The anchor's thread decides where functors invoked on it run, so after this move
        // listen() runs on thread_.
        anchor_.moveToThread(&thread_);
        thread_.start();
        // Blocks until listen() has returned: port_ is then set, so url() can read it from the
        // caller's thread without a lock.
        QMetaObject::invokeMethod(
            &anchor_, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~ClipServer() {
        // The server and its sockets belong to thread_, so they are destroyed there. This has to
        // come before quit(), since the blocking call needs that thread's event loop to be
        // running.
        QMetaObject::invokeMethod(
            &anchor_, [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/clip.mp4").arg(port_); }

private:
    // Has no behaviour of its own; it gives invokeMethod a QObject that lives on the server
    // thread.
    struct Anchor : QObject {};

    void listen() {
        server_ = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port, which is read back on the next line.
        server_->listen(QHostAddress::LocalHost, 0);
        port_ = server_->serverPort();
        QObject::connect(server_.get(), &QTcpServer::newConnection, server_.get(), [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) serve(socket);
        });
    }
    // Answers the requests of one connection, one after another. Everything it captures by
    // shared_ptr lives as long as the socket's connections do.
    void serve(QTcpSocket* socket) {
        auto head = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            // A request head may arrive in several pieces, so they are collected until the blank
            // line that ends it.
            head->append(socket->readAll());
            if (!head->contains("\r\n\r\n")) return;
            // Matches "bytes=900-" and "bytes=900-999". Without a match the whole file is sent
            // with status 200.
            const QRegularExpressionMatch range =
                QRegularExpression(QStringLiteral("[Rr]ange: *bytes=(\\d+)-(\\d*)")).match(QString::fromLatin1(*head));
            // Emptied so that the next request on the same connection starts with a fresh head.
            head->clear();
            auto file = std::make_shared<QFile>(path_);
            if (!file->open(QIODevice::ReadOnly)) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            const qint64 size = file->size();
            qint64 from = range.hasMatch() ? range.captured(1).toLongLong() : 0;
            qint64 to = range.hasMatch() && !range.captured(2).isEmpty() ? range.captured(2).toLongLong() : size - 1;
            from = std::clamp<qint64>(from, 0, size);
            // The lower bound from - 1 keeps the length from going negative: an empty file gives
            // from 0, to -1 and length 0. For a file of 1000 bytes, "bytes=900-" gives from 900,
            // to 999 and length 100.
            to = std::clamp<qint64>(to, from - 1, size - 1);
            QByteArray reply = range.hasMatch() ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
            reply += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: " +
                     QByteArray::number(to - from + 1) + "\r\n";
            if (range.hasMatch())
                reply += "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) + "/" +
                         QByteArray::number(size) + "\r\n";
            socket->write(reply + "\r\n");
            file->seek(from);
            // Shared, because the pump is called here and also copied into the connection below;
            // both must count down the same remainder.
            auto left = std::make_shared<qint64>(to - from + 1);
            // Queues chunks of up to 256 KiB while less than 1 MiB waits in the socket, then
            // returns; bytesWritten calls it again as the queue drains. Without the limit the rest
            // of the file would be read into memory at once.
            auto pump = [socket, file, left] {
                while (*left > 0 && socket->bytesToWrite() < (1 << 20)) {
                    const QByteArray chunk = file->read(std::min<qint64>(*left, 256 * 1024));
                    // Nothing more can be read, so the remainder is set to zero and later calls do
                    // nothing.
                    if (chunk.isEmpty()) {
                        *left = 0;
                        break;
                    }
                    *left -= chunk.size();
                    socket->write(chunk);
                }
            };
            // Removes the pump of the previous request on this connection, which also lets go of
            // its file. Otherwise each request would add one more handler.
            QObject::disconnect(socket, &QTcpSocket::bytesWritten, nullptr, nullptr);
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            pump();
        });
    }

    QString path_;
    QThread thread_;
    Anchor anchor_;
    std::unique_ptr<QTcpServer> server_;
    quint16 port_ = 0;
};

// Used by both sides, so their engines get the same extra option and differ only in the cache
// directory.
EngineCreation benchCreation(const QString& cacheDir) {
    EngineCreation creation;
    creation.cacheDir = cacheDir;
    creation.extraOptions = {{engine::kAo, engine::kNull}};
    return creation;
}

// One seek: `act` starts it; done at the first frame presented after the engine's restart.
double timeSeek(EnginePlayer& player, const std::function<int()>& presented, const std::function<void()>& act) {
    // Frames of the old position can still be presented after `act`, so only those after the
    // restart count. If 120 frames were presented at the restart, the seek is done when the count
    // reaches 121.
    bool restarted = false;
    int framesAtRestart = 0;
    const QMetaObject::Connection watch = QObject::connect(&player, &EnginePlayer::playbackRestarted, &player, [&] {
        // A later restart must not move the frame count that the wait compares against.
        if (restarted) return;
        restarted = true;
        framesAtRestart = presented();
    });
    QElapsedTimer clock;
    clock.start();
    // Runs inside the timed span, so the work that `act` does synchronously is part of the result.
    act();
    const bool shown = spinUntil([&] { return restarted && presented() > framesAtRestart; }, 20000);
    // The handler refers to locals of this call, so it must be gone before the return, also after
    // a timeout.
    QObject::disconnect(watch);
    return shown ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// Depth-first search for the first video host below `item`; null while the page has not made one
// yet.
PlayerVideoHost* findVideo(QQuickItem* item) {
    if (auto* host = qobject_cast<PlayerVideoHost*>(item)) return host;
    for (QQuickItem* child : item->childItems())
        if (PlayerVideoHost* found = findVideo(child)) return found;
    return nullptr;
}

double uiSide(const QString& clip) {
    ControllerBench bench;
    QQuickWindow window;
    window.resize(kWindow);
    auto root = std::make_unique<AppRootView>(bench.crashReporting, bench.environment());
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(kWindow));
    root->start();
    window.show();
    window.requestActivate();
    AppController& controller = *root->controller();
    if (!spinUntil([&] { return controller.state().initialized(); })) return -1;
    QFuture<void> added = controller.sources().addM3uFile(
        "#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Bench\n" + clip.toUtf8() + "\n", QStringLiteral("Bench"));
    if (!spinUntil([&] { return added.isFinished(); })) return -1;
    const SharedMediaList& movies = controller.library().movies();
    if (!movies || movies->empty()) {
        std::fprintf(stderr, "oxlen-bench: the clip is no movie of the playlist\n");
        return -1;
    }
    QTemporaryDir cache;
    // Has to be set before playItem, which is what leads to an engine being made. The factory
    // holds `cache` by reference.
    root->player()->setEngineFactory([&cache](const PlayerRoute& route) {
        return EnginePlayer::forDevice(PlayerEngineConfig::forDevice(route.compatibleVideo),
                                       EnginePlayer::mpvEngineFactory(),
                                       benchCreation(cache.filePath(QStringLiteral("engine"))));
    });
    QFuture<void> played = root->player()->playItem(movies->front());
    PlayerSession* session = nullptr;
    PlayerVideoHost* host = nullptr;
    // Session and host appear at some point after playItem, so both are looked up again on each
    // turn. A presented frame and a position past 0.5 s show that playback is really under way.
    if (!spinUntil([&] {
            session = root->player()->current();
            host = findVideo(window.contentItem());
            return session && host && session->openCompleted() && host->framesPresented() > 0 &&
                   session->engine()->state().position > 0.5;
        }))
        return -1;
    idle(500);
    EnginePlayer& player = *session->engine();
    std::vector<double> times;
    // The check after the loop builds on this: from 1 s, the 20 presses must have brought the
    // engine to at least 1 + 200 - 2 = 199 s.
    const double start = player.state().position;
    for (int i = 0; i < kBursts; ++i) {
        times.push_back(timeSeek(
            player, [&] { return host->framesPresented(); },
            [&] {
                // sendEvent delivers at once, so the key handling is timed too. The release makes
                // each press a single tap instead of a held key.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &release);
            }));
        idle(kBurstGapMs);
    }
    // The presses reached the engine: it plays past the last target.
    if (player.state().position < start + 10.0 * kBursts - 2) {
        std::fprintf(stderr, "oxlen-bench: the arrows did not seek (at %.1f s)\n", player.state().position);
        return -1;
    }
    // `player` and `session` must not be used from here on.
    root->player()->closeCurrent();
    spinUntil([&] { return played.isFinished(); }, 10000);
    idle(300);
    // Destroyed by hand because locals go in reverse order, which would remove the cache directory
    // before the root.
    root.reset();
    return median(times);
}

double engineSide(const QString& clip) {
    QTemporaryDir cache;
    auto player = EnginePlayer::forDevice(PlayerEngineConfig::forDevice(false), EnginePlayer::mpvEngineFactory(),
                                          benchCreation(cache.filePath(QStringLiteral("engine"))));
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(kWindow);
    auto item = fullPlayerVideo(*player);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(kWindow));
    window.show();
    // The clip is opened only once the item can render.
    if (!spinUntil([&] { return item->rendererAttached(); })) return -1;
    (void)player->open({clip, {}, std::nullopt});
    if (!spinUntil([&] { return item->framesPresented() > 0 && player->state().position > 0.5; })) return -1;
    idle(500);
    std::vector<double> times;
    // The targets the page's presses reach: from where it plays, 10 s a burst.
    const double start = player->state().position;
    for (int i = 0; i < kBursts; ++i) {
        // Absolute targets: from a start at 1 s they are 11, 21 and so on up to 201 s, however far
        // playback moved on in the gaps.
        const double target = start + 10.0 * (i + 1);
        times.push_back(timeSeek(
            *player, [&] { return item->framesPresented(); }, [&] { (void)player->seek(target); }));
        idle(kBurstGapMs);
    }
    // The item is handed over as a plain pointer, so it is kept until the release has finished or
    // 10 s have passed.
    QFuture<void> gone = releasePlayer(*player, item.get());
    spinUntil([&] { return gone.isFinished(); }, 10000);
    item.reset();
    return median(times);
}

int runSide(const KindArgs& args) {
    if (args.positional.size() != 2) {
        std::fprintf(stderr, "usage: oxlen-bench seek-ui-side CLIP ui|engine\n");
        return 2;
    }
    // Lives until this function returns, so the clip stays reachable for the whole side.
    ClipServer server(args.positional[0]);
    const QString clip = server.url();
    // Any second argument other than "ui" selects the engine side.
    const double result = args.positional[1] == QLatin1String("ui") ? uiSide(clip) : engineSide(clip);
    // Printed on failure too, as -1.0, which childMedian reads back as a failed side.
    std::printf("median_ms=%.1f\n", result);
    std::fflush(stdout);
    return result < 0 ? 1 : 0;
}

// Runs this same executable again as one side and picks the median from its standard output.
// Returns -1 if the child does not start, takes over 5 minutes or prints no median; its error
// output goes straight to ours.
double childMedian(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(300000)) {
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("median_ms=(-?[0-9.]+)")).match(out);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

int runSeekUi(const KindArgs& args) {
    if (args.positional.isEmpty()) {
        std::fprintf(stderr, "usage: oxlen-bench seek-ui CLIP [RUNS]\n");
        return 2;
    }
    const QString clip = args.positional[0];
    // A RUNS that is no number reads as 0: no run takes place and the command ends with exit code
    // 1.
    const int runs = args.positional.size() > 1 ? args.positional[1].toInt() : 3;
    double ui = -1;
    double alone = -1;
    // Keeps the lowest valid value, with -1 meaning none yet: 41.0, -1 and 38.5 leave 38.5.
    auto keep = [](double& best, double value) {
        if (value >= 0 && (best < 0 || value < best)) best = value;
    };
    for (int i = 0; i < runs; ++i) {
        const QStringList uiArgs = {QStringLiteral("seek-ui-side"), clip, QStringLiteral("ui")};
        const QStringList engineArgs = {QStringLiteral("seek-ui-side"), clip, QStringLiteral("engine")};
        double uiMs = -1;
        double engineMs = -1;
        // Swapping the order keeps a warm file cache or a drift of the machine from favouring the
        // same side each time.
        if (i % 2 == 0) {
            uiMs = childMedian(uiArgs);
            engineMs = childMedian(engineArgs);
        } else {
            engineMs = childMedian(engineArgs);
            uiMs = childMedian(uiArgs);
        }
        keep(ui, uiMs);
        keep(alone, engineMs);
        std::printf("run %d: seek_ui_median_ms=%.1f engine_median_ms=%.1f\n", i + 1, uiMs, engineMs);
        std::fflush(stdout);
    }
    // The engine's best is the divisor below, so zero is refused for it as well.
    if (ui < 0 || alone <= 0) {
        std::fprintf(stderr, "oxlen-bench: a side showed no frame\n");
        return 1;
    }
    std::printf("best seek_ui_median_ms=%.1f engine_median_ms=%.1f\n", ui, alone);
    // The two bests may come from different runs: 60 ms from run 1 and 40 ms from run 3 give 1.50.
    std::printf("seek_ui/engine=%.2f\n", ui / alone);
    return 0;
}

const RegisterKind registered(QStringLiteral("seek-ui"),
                              BenchKind{QStringLiteral("seek-ui CLIP [RUNS]"), runSeekUi, quickApplication});
// childMedian starts its processes under this name, so the two must stay the same.
const RegisterKind registeredSide(QStringLiteral("seek-ui-side"),
                                  BenchKind{QStringLiteral("seek-ui-side CLIP ui|engine"), runSide, quickApplication});

}  // namespace
}  // namespace oxlen::bench
