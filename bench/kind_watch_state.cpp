// oxlen-bench watch-state DIR: 1000 resume-position saves, each awaited, through the watch-state
// controller into the SQLite preferences in DIR, which also hold other sources' lists, watchlists
// and watched ids. Prints the bytes the process wrote per save against the stored positions text.
#include "bench_kind.h"
#include "bench_stubs.h"

#include "core/services/library/favorites_controller.h"
#include "core/services/storage/local_store.h"
#include "core/util/async.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <initializer_list>

namespace oxlen::bench {
namespace {

// "wchar" of /proc/self/io: bytes this process handed to write calls.
qint64 writtenBytes() {
    // Reading the counter does not raise it, since reads are counted in another field of the same
    // file.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

template <class T>
void awaitFuture(QFuture<T> future) {
    // The event loop keeps running here because the future may need events of this thread to
    // finish; blocking at once could then wait forever.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // The future has finished, so this does not wait; it rethrows an exception the future may
    // hold.
    future.waitForFinished();
}

// The numbers have eight digits, so ids of one prefix are equally long: "movie-" with 500 gives
// movie-10000000 to movie-10000499. The same arguments give the same ids again.
QStringList ids(const QString& prefix, int count) {
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) out.append(prefix + QString::number(10000000 + i));
    return out;
}

// Five other sources: 20 full user lists (1000 ids), a watchlist and parked watch data each.
qint64 fillOtherKeys(LocalStore& store) {
    qint64 bytes = 0;
    for (int s = 0; s < 5; ++s) {
        // Gives 17000000000_1 to 17000000004_5, none of which is the id runWatchState() uses for
        // its active source.
        const QString source = QStringLiteral("1700000000%1_%2").arg(s).arg(s + 1);
        QString lists = QStringLiteral("{\"lists\":[");
        for (int l = 0; l < 20; ++l) {
            if (l) lists += QLatin1Char(',');
            // Both places take the same number: list 3 gets the id l3 and the name List 3.
            lists += QStringLiteral("{\"id\":\"l%1\",\"name\":\"List %1\",\"items\":[").arg(l);
            const QStringList items = ids(QStringLiteral("movie-%1-").arg(l), 1000);
            for (int i = 0; i < items.size(); ++i) {
                if (i) lists += QLatin1Char(',');
                lists += QLatin1Char('"') + items[i] + QLatin1Char('"');
            }
            lists += QStringLiteral("]}");
        }
        lists += QStringLiteral("]}");
        store.saveExtraLists(source, lists);
        // The lists are counted exactly, while the other data below is only estimated.
        bytes += lists.toUtf8().size();
        const QStringList watchlist = ids(QStringLiteral("series-"), 500);
        store.saveWatchlist(watchlist, source);
        ParkedWatchData parked{ids(QStringLiteral("movie-"), 100), {}, ids(QStringLiteral("episode-"), 5000)};
        for (const QString& id : ids(QStringLiteral("movie-"), 500)) parked.resume.set(id, 1234567);
        store.saveParkedWatchData(source, parked);
        // Each id counts as its length plus one separator: series-10000000 adds 16 bytes.
        for (const QStringList* list :
             std::initializer_list<const QStringList*>{&watchlist, &parked.recent, &parked.watched})
            for (const QString& id : *list) bytes += id.size() + 1;
        // An estimate too: 500 positions add 13,000 bytes for each source.
        bytes += 13 * parked.resume.size() * 2;
    }
    const QStringList watched = ids(QStringLiteral("episode-"), 5000);
    store.saveWatchedIds(watched);
    for (const QString& id : watched) bytes += id.size() + 1;
    return bytes;
}

int runWatchState(const KindArgs& args) {
    if (args.positional.size() != 1) {
        std::fprintf(stderr, "usage: oxlen-bench watch-state DIR\n");
        return 2;
    }
    const QString folder = args.positional[0];
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "oxlen-bench: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    NoSecrets secrets;
    // Kept in a variable because the stored text is read through it again after the saves.
    const PreferencesOpener opener = LocalStore::sqlitePreferencesIn(folder);
    LocalStore store(opener, secrets, StoreFolders{folder, folder});
    const qint64 otherBytes = fillOtherKeys(store);

    // The controller gets no catalog, finds no item and has a callback that does nothing, so the
    // timing covers the saves without catalog work.
    FavoritesController favorites([] { return SharedMediaList(); }, [](const QString&) { return MediaItemPtr(); },
                                  [] {}, store);
    const QStringList movies = ids(QStringLiteral("movie-"), 500);
    // All 500 positions are stored and loaded into the controller before the timing, so the first
    // save already meets a list of full size.
    ResumePositions positions;
    for (const QString& id : movies) positions.set(id, 1234567);
    store.saveResumePositions(positions);
    favorites.initialize(QStringLiteral("17000000009_9"), {}, store.loadResumePositions(), {}, {});

    constexpr int kSaves = 1000;
    // Taken after the seeding, so those writes stay out of the difference.
    const qint64 before = writtenBytes();
    QElapsedTimer timer;
    timer.start();
    // 7 and 500 share no factor, so the steps 0, 7, 14 and so on reach all 500 ids before one
    // repeats, and 1000 saves touch each id twice. The position differs in each save, so none
    // repeats the stored value. Awaiting each one keeps saves from overlapping.
    for (int i = 0; i < kSaves; ++i)
        awaitFuture(favorites.saveResumePosition(movies[(i * 7) % movies.size()], 2000000 + i, false));
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // The counter covers the whole process, so whatever SQLite writes besides the value itself is
    // included.
    const qint64 written = writtenBytes() - before;
    const qint64 valueBytes = opener().text(QStringLiteral("resume_positions")).value_or(QString()).toUtf8().size();

    std::printf("items=%d ms=%.1f\n", kSaves, ms);
    std::printf("value_bytes=%lld other_bytes=%lld\n", static_cast<long long>(valueBytes),
                static_cast<long long>(otherBytes));
    // 30,000,000 bytes over 1000 saves of a 15,000-byte text give 2.00. It prints -1.00 when no
    // text is stored or the difference is negative.
    std::printf("per_save/value=%.2f\n", valueBytes > 0 && written >= 0
                                             ? static_cast<double>(written) / kSaves / static_cast<double>(valueBytes)
                                             : -1.0);
    std::printf("saves_per_s=%.0f\n", ms > 0 ? kSaves * 1000.0 / ms : 0.0);
    std::printf("peak_rss_kb=%lld\n", static_cast<long long>(peakRssKb()));
    // The saves touch only ids that were already there, so the count must still be 500; another
    // count makes the run fail.
    return favorites.resumePositions().size() == movies.size() ? 0 : 1;
}

const RegisterKind kWatchState(QStringLiteral("watch-state"), {QStringLiteral("watch-state DIR"), runWatchState});

}  // namespace
}  // namespace oxlen::bench
