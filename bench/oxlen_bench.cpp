// oxlen-bench <kind> <args...> [--json]: times one of the project's parsers on a real file.
#include "bench_kind.h"

#include "core/util/process_allocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <iostream>

namespace oxlen::bench {

// The kinds register through namespace-scope objects in other files, and C++ fixes no
// initialization order between files. Creating the map on the first call makes it ready for
// whichever comes first, which a plain global would not ensure.
std::map<QString, BenchKind>& kinds() {
    static std::map<QString, BenchKind> registry;
    return registry;
}

// Exits with status 2 only when the file cannot be opened. The size is taken once, so bytes
// appended later are not read.
QByteArray readFileOrExit(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "oxlen-bench: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    // One exact buffer: readAll grows its buffer in steps and can hold far more than the file.
    QByteArray bytes(file.size(), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        // One read may return less than asked for, hence the loop; zero or an error ends it with
        // what has arrived so far.
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += qsizetype(n);
    }
    // Cuts off the tail that was never filled, which would otherwise hold uninitialized bytes.
    bytes.truncate(got);
    return bytes;
}

double bestMs(int runs, const std::function<void()>& once, const std::function<void()>& before) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        QElapsedTimer t;
        t.start();
        once();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

// The count printed is that of the last pass, while the time is that of the fastest. The peak
// memory covers the whole process so far, including any input loaded before the timing.
int printBestOfThree(const std::function<std::int64_t()>& once, const std::function<void()>& before) {
    std::int64_t items = 0;
    const double best = bestMs(
        3, [&] { items = once(); }, before);
    std::printf("items=%lld ms=%.1f\n", static_cast<long long>(items), best);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    return 0;
}

std::int64_t peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmHWM:   20480 kB" loses its six-character label, is trimmed to "20480 kB"
    // and yields 20480.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void printLine(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
}

}  // namespace oxlen::bench

int main(int argc, char** argv) {
    oxlen::tuneProcessAllocator();  // as the program does
    using namespace oxlen::bench;
    // The kind decides which application object it needs (a widget kind needs QApplication).
    QString kindName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto chosen = kinds().find(kindName);
    std::unique_ptr<QCoreApplication> app;
    if (chosen != kinds().end() && chosen->second.makeApplication) {
        app = chosen->second.makeApplication(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    KindArgs args;
    QString kind;
    // Read after the application object exists, since Qt takes the options it recognizes out of
    // argc and argv. --json may stand anywhere; the first other argument is the kind and the rest
    // stay in order.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--json"))
            args.json = true;
        else if (kind.isEmpty())
            kind = a;
        else
            args.positional << a;
    }
    auto it = kinds().find(kind);
    if (it == kinds().end()) {
        std::fprintf(stderr, "usage: oxlen-bench <kind> ... [--json]\nkinds:\n");
        for (const auto& [name, k] : kinds()) std::fprintf(stderr, "  %s\n", qPrintable(k.usage));
        // Asking for no kind counts as a request for help and succeeds; an unknown kind is an
        // error.
        return kind.isEmpty() ? 0 : 2;
    }
    return it->second.run(args);
}
