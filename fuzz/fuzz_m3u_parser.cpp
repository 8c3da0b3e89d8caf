// libFuzzer target: any bytes through the M3U parser. Besides crashes and sanitizer reports it
// checks what must hold for every playlist: items exist, ids are unique and non-empty.
#include "core/services/m3u/m3u_load_exception.h"
#include "core/services/m3u/m3u_parser.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const oxlen::M3uPlaylist playlist =
            oxlen::parseM3uPlaylistUtf8(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (playlist.items.empty()) std::abort();
        QSet<QString> ids;
        for (const oxlen::MediaItemPtr& item : playlist.items) {
            if (item->id().isEmpty() || item->url().isEmpty() || item->name().isEmpty() || item->group().isEmpty())
                std::abort();
            ids.insert(item->id());
        }
        if (ids.size() != qsizetype(playlist.items.size())) std::abort();
    } catch (const oxlen::M3uLoadException&) {
    }
    return 0;
}
