// oxlen-bench xmltv GUIDE [PLAYLIST] [--now EPOCH_MS|guide]: parses an XMLTV guide (plain or
// gzip) for the wanted channels inside the window now - 2 h .. now + 24 h.
//
// Wanted channels: the live channels of the playlist when one is given, else every channel id of
// the guide. "now" is the wall clock unless --now gives it; "--now guide" takes the middle of
// the guide's programme times, and so does the default when the wall-clock window would hold no
// programme of the guide at all (a guide generated days ago), so that a stale file still
// measures the work of a real parse.
#include "bench_kind.h"

#include "core/services/guide/tv_guide_service.h"
#include "core/services/guide/xmltv_keys.h"
#include "core/services/guide/xmltv_parser.h"
#include "core/services/guide/xmltv_time.h"
#include "core/services/m3u/m3u_parser.h"
#include "core/util/json.h"

#include <QDateTime>

#include <expat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace oxlen::bench {
namespace {

constexpr std::int64_t kHour = 3600 * 1000;

// What an untimed first pass learns of the guide: its channel ids and the span of its times.
struct GuideScan {
    QSet<QString> channelIds;
    std::int64_t firstStart = std::numeric_limits<std::int64_t>::max();
    std::int64_t lastStop = std::numeric_limits<std::int64_t>::min();
};

void XMLCALL scanStart(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* scan = static_cast<GuideScan*>(data);
    const bool isChannel = std::strcmp(name, "channel") == 0;
    const bool isProgramme = !isChannel && std::strcmp(name, "programme") == 0;
    if (!isChannel && !isProgramme) return;
    for (; atts[0]; atts += 2) {
        if (isChannel && std::strcmp(atts[0], "id") == 0) {
            scan->channelIds.insert(QString::fromUtf8(atts[1]));
        } else if (isProgramme && (std::strcmp(atts[0], "start") == 0 || std::strcmp(atts[0], "stop") == 0)) {
            if (const auto t = parseXmltvTimeUtf8(atts[1])) {
                scan->firstStart = std::min(scan->firstStart, *t);
                scan->lastStop = std::max(scan->lastStop, *t);
            }
        }
    }
}

// Reads as far as the reader does: it stops once one unfinished token holds more than
// `maxTokenBytes`, and so does this pass (expat scans a pending token again from its start on
// every call, which would make one huge attribute cost time quadratic in its size here).
GuideScan scanGuide(const QString& path, std::int64_t maxTokenBytes) {
    GuideScan scan;
    gzFile in = gzopen(path.toLocal8Bit().constData(), "rb");  // reads plain files as they are
    if (!in) {
        std::fprintf(stderr, "oxlen-bench: cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &scan);
    XML_SetStartElementHandler(parser, scanStart);
    std::vector<char> buffer(1 << 18);
    std::int64_t fed = 0;
    for (;;) {
        const int got = gzread(in, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got <= 0) break;
        if (XML_Parse(parser, buffer.data(), got, XML_FALSE) == XML_STATUS_ERROR) break;
        fed += got;
        // Outside a handler this is where the pending token starts.
        const auto tokenStart = static_cast<std::int64_t>(XML_GetCurrentByteIndex(parser));
        if (tokenStart >= 0 && fed - tokenStart > maxTokenBytes) break;
    }
    XML_ParserFree(parser);
    gzclose(in);
    return scan;
}

QStringList takeOption(QStringList& positional, const QString& name) {
    QStringList values;
    for (qsizetype i = 0; i < positional.size();) {
        if (positional[i] == name && i + 1 < positional.size()) {
            values << positional[i + 1];
            positional.remove(i, 2);
        } else if (positional[i].startsWith(name + u'=')) {
            values << positional[i].mid(name.size() + 1);
            positional.remove(i);
        } else {
            ++i;
        }
    }
    return values;
}

void writeProgramme(const QString& key, const XmltvProgram& p) {
    json::Buffer buffer;
    json::Writer writer(buffer);
    writer.StartObject();
    json::writeKey(writer, "key");
    json::writeString(writer, key);
    json::writeKey(writer, "title");
    json::writeString(writer, p.title);
    json::writeKey(writer, "start");
    writer.Int64(p.start);
    json::writeKey(writer, "end");
    writer.Int64(p.end);
    json::writeKey(writer, "description");
    json::writeString(writer, p.description);
    writer.EndObject();
    printLine(json::toBytes(buffer));
}

int run(const KindArgs& args) {
    QStringList positional = args.positional;
    const QStringList nowOption = takeOption(positional, QStringLiteral("--now"));
    if (positional.size() < 1 || positional.size() > 2 || nowOption.size() > 1) {
        std::fprintf(stderr, "usage: oxlen-bench xmltv GUIDE [PLAYLIST] [--now EPOCH_MS|guide] [--json]\n");
        return 2;
    }
    XmltvJob job;
    job.path = positional[0];
    const GuideScan scan = scanGuide(job.path, job.limits.maxTokenBytes);
    if (positional.size() == 2) {
        try {
            TvGuideService::addWantedKeys(parseM3uPlaylistUtf8(readFileOrExit(positional[1])).items, job);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "oxlen-bench: the playlist does not parse: %s\n", e.what());
            return 2;
        }
    } else {
        for (const QString& id : scan.channelIds) job.idKeys.insert(xmltvChannelIdKey(id));
    }

    const std::int64_t guideMiddle =
        scan.firstStart <= scan.lastStop ? scan.firstStart + (scan.lastStop - scan.firstStart) / 2 : 0;
    std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (nowOption.isEmpty()) {
        if (scan.lastStop <= now - 2 * kHour || scan.firstStart >= now + 24 * kHour) {
            std::fprintf(stderr, "oxlen-bench: the guide has no programme around now; using its middle\n");
            now = guideMiddle;
        }
    } else if (nowOption[0] == u"guide") {
        now = guideMiddle;
    } else {
        bool ok = false;
        now = nowOption[0].toLongLong(&ok);
        if (!ok) {
            std::fprintf(stderr, "oxlen-bench: --now takes epoch milliseconds or \"guide\"\n");
            return 2;
        }
    }
    job.windowStart = now - 2 * kHour;
    job.windowEnd = now + 24 * kHour;

    const auto parse = [&] {
        try {
            return parseXmltvFile(job);
        } catch (const XmltvFileError&) {
            std::fprintf(stderr, "oxlen-bench: cannot read %s\n", qPrintable(job.path));
            std::exit(2);
        }
    };
    if (args.json) {
        const XmltvGuide guide = parse();
        for (const XmltvChannel& channel : guide.channels())
            for (const XmltvProgram& p : channel.programmes) writeProgramme(channel.key, p);
        return 0;
    }
    return printBestOfThree([&] { return static_cast<std::int64_t>(parse().programmeCount()); });
}

const RegisterKind registered(QStringLiteral("xmltv"),
                              {QStringLiteral("xmltv GUIDE [PLAYLIST] [--now EPOCH_MS|guide]"), run});

}  // namespace
}  // namespace oxlen::bench
