// Xtream replies from arbitrary servers: no crash, and a list body parsed in slices gives exactly
// what the whole document gives (or the same error).
#include "core/services/xtream/xtream_catalog.h"
#include "core/services/xtream/xtream_details.h"
#include "core/services/xtream/xtream_epg_listing.h"
#include "core/services/xtream/xtream_episodes.h"
#include "core/services/xtream/xtream_json.h"
#include "core/services/xtream/xtream_metadata.h"

#include <cstdint>
#include <cstdlib>

using namespace oxlen;

namespace {

// The items, or the error code and message, as one comparable text.
QByteArray outcome(const QByteArray& bytes, qsizetype sliceBytes) {
    try {
        QByteArray out;
        for (const MediaItemPtr& item : xtream::parseListJob(bytes, {{"1", "One"}}, MediaKind::live, sliceBytes)) {
            const QStringList fields{item->id(),
                                     item->name(),
                                     item->url(),
                                     item->imageUrl(),
                                     item->group(),
                                     item->year(),
                                     item->rating() ? QString::number(*item->rating(), 'g', 17) : QStringLiteral("-"),
                                     QString::number(item->archiveDays()),
                                     QString::number(item->channelNumber())};
            out += fields.join(u'\x1f').toUtf8() + '\n';
        }
        return out;
    } catch (const SourceError& e) {
        return QByteArray("error ") + e.what();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The smallest slices, so that even short inputs are cut.
    if (outcome(bytes, 1024) != outcome(bytes, qsizetype(1) << 40)) std::abort();

    simdjson::dom::parser parser;
    const auto root = xtream::decodeJson(parser, bytes);
    if (!root) return 0;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'714'564'800);
    for (const auto& listing : XtreamEpgListing::parseCatchupEpg(root, std::chrono::hours(24 * 7), now))
        if (listing.title.isEmpty() || listing.end <= listing.start || listing.description.size() > 300) std::abort();
    if (XtreamEpgListing::parseShortEpg(root).size() > 100000) std::abort();
    XtreamDetails::parse(root);
    xtream::parseMetadataList(root, MetadataKind::series);
    xtream::parseSeriesInfo(root, QStringLiteral("1"));
    if (root->is_object()) xtream::parseSeriesEpisodes(json::field(*root, "episodes"), QStringLiteral("1"));
    return 0;
}
