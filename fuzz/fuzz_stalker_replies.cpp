// Portal replies from arbitrary servers: the envelope, then every pure reader of its payload
// (pages, categories, expiry, channels, seasons, episode numbers, stream links). No crash, no
// exception out of a reader that never throws, and the shapes later code relies on.
#include "core/services/stalker/stalker_catalog.h"
#include "core/services/stalker/stalker_dates.h"
#include "core/services/stalker/stalker_envelope.h"
#include "core/services/stalker/stalker_episodes.h"
#include "core/services/stalker/stalker_fields.h"
#include "core/services/stalker/stalker_link.h"
#include "core/services/stalker/stalker_paging.h"
#include "core/services/stalker/stalker_session.h"
#include "core/services/stalker/stalker_vod_pages.h"
#include "core/services/xtream/source_error.h"

#include <QSet>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

using namespace oxlen;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Runs one page item through the readers that work on a single record. Readers whose result is
// dropped are called only to see that they neither crash nor throw: nothing here catches, so an
// exception would end the run.
void readRecord(const StalkerJson& record, qsizetype position, StalkerSession& session) {
    static const QUrl endpoint(QStringLiteral("http://portal.example:8080/stalker_portal/c/"));
    const MediaItemPtr channel = stalkerChannelItem(record, endpoint, QStringLiteral("G"), session);
    check(channel && !channel->name().isEmpty() && channel->kind() == MediaKind::live);
    check(channel->channelNumber() >= 0 && channel->channelNumber() <= 9999);
    stalkerSeasonNumber(record, position);
    const auto map = record.object();
    // Holds because the caller passes only page items already checked to be objects; the readers
    // below dereference the map.
    check(map.has_value());
    const QString year = stalkerYear(*map);
    check(year.isEmpty() || year.size() == 4);
    // A missing rating is fine; one that is given must lie in 0 to 10, both ends included.
    if (const auto rating = stalkerRating(*map)) check(*rating >= 0 && *rating <= 10);
    stalkerDuration(record.member("time").value());
    stalkerInt(record.member("number").value());
    for (const int n : stalkerEpisodeNumbers(record.member("series"))) check(n >= 1);
    QSet<int> seen;
    // Unlike the list checked in the entry function, this one may come in any order but without
    // repeats: 3, 1, 2 passes, 1, 1 aborts.
    for (const int n : stalkerVodEpisodeNumbers(record.member("series"))) {
        check(n >= 1 && !seen.contains(n));
        seen.insert(n);
    }
    parseStalkerDate(record.member("added").value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StalkerEnvelope envelope = parseStalkerEnvelope(body);
    // A refused reply must carry no payload, so that a caller cannot pick up a value from it.
    if (envelope.outcome != StalkerEnvelopeOutcome::ok) {
        check(!envelope.js.value().has_value());
        return 0;
    }
    check(body.contains('{'));
    const StalkerJson& js = envelope.js;

    const StalkerPage page = StalkerPage::parse(js);
    for (const StalkerJson& item : page.items) check(item.isObject());
    if (const auto pages = page.pageCount()) check(*pages >= 1);

    // Ids must be unique within one reply, and "*" must not come through as a category of its own.
    QSet<QString> ids;
    for (const StalkerCategory& category : stalkerCategories(js.value())) {
        check(!category.id.isEmpty() && category.id != QLatin1String("*") && !ids.contains(category.id));
        ids.insert(category.id);
    }
    for (const StalkerVodCategory& category : stalkerVodCategories(js)) check(!category.title.isEmpty());

    if (const auto expiry = stalkerExpiryOf(js)) {
        check(expiry->isValid());
        check(expiry->date().year() >= 2000 && expiry->date().year() <= 2200);
    }

    // Strictly ascending, which also rules out duplicates: 1, 2, 5 passes, 2, 2 aborts.
    QList<int> numbers = stalkerEpisodeNumbers(js);
    for (qsizetype i = 0; i < numbers.size(); ++i) check(numbers[i] >= 1 && (i == 0 || numbers[i - 1] < numbers[i]));

    // One session serves all records of the page, so each record meets whatever state the earlier
    // ones left in it.
    StalkerSession session(nullptr);
    for (qsizetype i = 0; i < page.items.size(); ++i) readRecord(page.items[i], i, session);

    // The only reader here that may throw, and only SourceError; any other exception escapes and
    // counts as a failure. A link that is returned must not be empty.
    try {
        const QString link = pickStalkerLink(js, QUrl(QStringLiteral("http://portal.example/stalker_portal/c/")));
        check(!link.isEmpty());
    } catch (const SourceError&) {
    }
    return 0;
}
