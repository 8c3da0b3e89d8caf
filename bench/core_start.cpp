// oxlen-core-start SUPPORT CACHE: the reference for the program's start with its stored catalog
// (oxlen-bench ui-start): a process that runs only the core's start over the given folders, as the
// startup kind does (keys in memory, a wired connection), and nothing of the screens. With
// OXLEN_FRAME_TRACE set it writes "oxlen-frame <monotonic ns> shell-loaded" to standard error, as
// the program does for its first frame with the catalog, once the notification that shows the
// catalog arrives; it then exits.
#include "bench_stubs.h"
#include "catalog_shown.h"

#include "core/services/app/app_core.h"
#include "core/services/app/app_state.h"
#include "core/services/library/catalog_index.h"
#include "core/util/process_allocator.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
    oxlen::tuneProcessAllocator();  // as the program does
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: oxlen-core-start SUPPORT CACHE\n");
        return 2;
    }
    using namespace oxlen;
    bench::ControllerBench bench;
    AppEnvironment env = bench.environment();
    env.folders = StoreFolders{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])};
    const bool trace = qEnvironmentVariableIsSet("OXLEN_FRAME_TRACE");
    AppCore core(nullptr, bench.crashReporting, env);
    bool shown = false;
    bench::onCatalogShown(core, &application, [&] {
        shown = true;
        if (trace) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "oxlen-frame %lld shell-loaded\n",
                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        }
        // The background saves end before the core goes.
        QTimer::singleShot(1000, &application, &QCoreApplication::quit);
    });
    core.initialize();
    return application.exec() == 0 && shown ? 0 : 1;
}
