/*
 * Loads libmpv at run time and hands out its functions as a table of pointers. Loading, resolving
 * and the version check run in that order, and the first failure ends the attempt with a text
 * instead of a table, so callers never see a partly filled one.
 */
#include "core/services/playback/mpv_library.h"

#include <QLibrary>

#include <optional>

namespace oxlen {

namespace {

struct Opened {
    std::optional<MpvLibrary> library;
    QString error;
};

Opened openLibrary() {
    Opened opened;
    // The file name's version is the client interface's major version (libmpv.so.2 for 2.x).
    // Never unloaded: the engine's threads and callbacks may run until the process ends.
    QLibrary file(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
    if (!file.load()) {
        opened.error = file.errorString();
        return opened;
    }
    MpvLibrary library;
// Expanded once per listed function; a missing symbol returns from openLibrary() itself.
#define OXLEN_MPV_RESOLVE(name)                                                          \
    library.name = reinterpret_cast<decltype(library.name)>(file.resolve("mpv_" #name)); \
    if (!library.name) {                                                                 \
        opened.error = QStringLiteral("%1 has no mpv_" #name).arg(file.fileName());      \
        return opened;                                                                   \
    }
    OXLEN_MPV_FUNCTIONS(OXLEN_MPV_RESOLVE)
#undef OXLEN_MPV_RESOLVE
    const unsigned long version = library.client_api_version();
    // Major in the upper bits, minor in the lower 16: 0x20003 is 2.3 and fits any 2.x header.
    if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        opened.error = QStringLiteral("%1 has client interface %2.%3, the program was built for %4.x")
                           .arg(file.fileName())
                           .arg(version >> 16)
                           .arg(version & 0xFFFF)
                           .arg(MPV_CLIENT_API_VERSION >> 16);
        return opened;
    }
    opened.library = library;
    return opened;
}

}  // namespace

const MpvLibrary* MpvLibrary::open(QString* error) {
    // Initialised once, even with several threads calling; a failure is kept too and not retried.
    static const Opened opened = openLibrary();
    if (error) *error = opened.error;
    return opened.library ? &*opened.library : nullptr;
}

}  // namespace oxlen
