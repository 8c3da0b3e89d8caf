#pragma once

// The reader set-up of the XMLTV fuzz target, shared with the test that replays the inputs the
// fuzzer kept, so both always parse them the same way: a few keys, no window, tiny limits.
#include "core/services/guide/xmltv_parser.h"

#include <cstdint>
#include <limits>

namespace oxlen {

inline const XmltvJob& xmltvFuzzJob() {
    static const XmltvJob job = [] {
        XmltvJob x;
        for (const char16_t* key : {u"i:a", u"i:b", u"i:c", u"i:ch1.tr"}) x.idKeys.insert(QString::fromUtf16(key));
        for (const char16_t* key : {u"n:a", u"n:sport", u"n:bbcone", u"n:kanal1"})
            x.nameKeys.insert(QString::fromUtf16(key));
        x.windowStart = std::numeric_limits<std::int64_t>::min();
        x.windowEnd = std::numeric_limits<std::int64_t>::max();
        x.maxChars = 1 << 20;
        x.limits.maxPerKey = 6;
        x.limits.leanFrom = 10;
        x.limits.maxPerKeyLean = 3;
        x.limits.maxDescription = 20;
        x.limits.maxTitleBytes = 64;
        x.limits.maxDisplayNames = 4;
        x.limits.segmentBytes = 0;
        return x;
    }();
    return job;
}

}  // namespace oxlen
