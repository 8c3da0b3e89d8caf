#pragma once

// The files of a source's XMLTV guide, all in "<application support>/tv_guide" and all named
// "guide_<stableHash64 of the profile id>...": the cache ("guide_<hash>.json"), the cache being
// written (".json.tmp") and the download ("guide_<hash>.download.tmp"). The cache is one JSON
// object: {"v": 1, "savedAt": <epoch ms>, "channels": {<key>: [[title, start, end, desc], ...]}}.

#include "core/services/guide/xmltv_parser.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace oxlen {

struct TvGuideCacheContents {
    std::int64_t savedAtMs = 0;
    std::int64_t lastEnd = 0;  // the latest programme end in the file, 0 without programmes
    std::shared_ptr<const XmltvGuide> programmes;
};

class TvGuideCacheFile {
public:
    static QString directoryIn(const QString& supportDirectory);  // ".../tv_guide"
    static QString cacheName(const QString& profileId);           // "guide_<hash>.json"
    static QString downloadName(const QString& profileId);        // "guide_<hash>.download.tmp"

    // Blocking (a worker's work). None when the file is missing, unreadable, not JSON, or not
    // version 1 with an integer "savedAt" and an object "channels".
    static std::optional<TvGuideCacheContents> read(const QString& path);
    // Blocking. Writes the cache to `path`, made anew (a link there is not followed), and flushes it;
    // throws std::runtime_error on failure.
    static void write(const QString& path, const XmltvGuide& guide, std::int64_t savedAtMs);

    // Removes every plain file of `directory` whose name starts with "guide_<hash>" of the
    // profile id; `onFailure` hears of each file that stays, and the others go on.
    static void removeAll(const QString& directory, const QString& profileId,
                          const std::function<void(const QString& fileName)>& onFailure);
};

}  // namespace oxlen
