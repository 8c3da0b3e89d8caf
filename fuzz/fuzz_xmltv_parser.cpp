// The XMLTV reader on arbitrary bytes: plain or gzip, fed in pieces whose size the first byte
// picks, in one pass and cut into tiny segments. Checks the shape of every result, and that both
// ways give the same one (unless entities are declared: expat limits their expansion per parser,
// so a document cut into segments may expand more of them before a limit stops it).
#include "xmltv_fuzz_job.h"

#include "core/services/guide/xmltv_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

using namespace oxlen;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

XmltvGuide parse(const XmltvJob& j, const std::uint8_t* data, size_t size, size_t piece) {
    XmltvReader reader(j);
    for (size_t i = 0; i < size; i += piece) {
        const size_t n = size - i < piece ? size - i : piece;
        reader.feed(QByteArrayView(reinterpret_cast<const char*>(data + i), static_cast<qsizetype>(n)));
    }
    return reader.finish();
}

bool sameGuide(const XmltvGuide& a, const XmltvGuide& b) {
    if (a.channels().size() != b.channels().size()) return false;
    for (size_t i = 0; i < a.channels().size(); ++i) {
        // The lists are built from the same programmes in the same order, so even programmes
        // with equal starts come out alike.
        if (a.channels()[i].key != b.channels()[i].key) return false;
        if (a.channels()[i].programmes != b.channels()[i].programmes) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 64;
    const int segmentBytes = 1 + data[0] / 64 * 16;
    ++data;
    --size;
    const XmltvGuide guide = parse(xmltvFuzzJob(), data, size, piece);

    XmltvJob cut = xmltvFuzzJob();
    cut.limits.segmentBytes = segmentBytes;
    cut.limits.segmentThreads = 2;
    constexpr std::string_view kEntity = "<!ENTITY";
    const bool entities = std::search(data, data + size, kEntity.begin(), kEntity.end()) != data + size;
    if (!entities) check(sameGuide(guide, parse(cut, data, size, piece)));

    for (const XmltvChannel& channel : guide.channels()) {
        check(!channel.programmes.empty());
        check(channel.key.startsWith(u"i:") || channel.key.startsWith(u"n:"));
        check(guide.find(channel.key) == &channel.programmes);
        std::int64_t lastStart = std::numeric_limits<std::int64_t>::min();
        for (const XmltvProgram& p : channel.programmes) {
            check(!p.title.isEmpty());
            check(p.end > p.start);
            check(p.start >= lastStart);
            check(p.description.size() <= xmltvFuzzJob().limits.maxDescription);
            lastStart = p.start;
        }
        check(channel.programmes.size() <= static_cast<size_t>(xmltvFuzzJob().limits.maxPerKey));
    }
    return 0;
}
