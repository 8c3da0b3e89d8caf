/*
 * Reads guide replies into listings with decoded texts and local times. Both parsers share one
 * path: the entries are collected from a list or a keyed object, their times are resolved, and
 * those without a usable start, end or title are dropped. The short guide sorts what remains by
 * ascending start. The catch-up guide first filters by window and archive state, then walks from
 * newest to oldest and decodes texts only for entries that can still make the result.
 */
#include "core/services/xtream/xtream_epg_listing.h"
#include "core/util/text_scan.h"

#include "core/services/xtream/xtream_fields.h"
#include "core/util/iso_date.h"
#include "core/util/utf8.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace oxlen {

namespace {

constexpr qsizetype kMaxDescription = 300;
constexpr qsizetype kMaxCatchup = 200;

// The values of "epg_listings" that are objects: a list in its order, an object by its keys
// (as integers when both keys read as integers, else as texts).
std::vector<json::Object> entriesOf(const std::optional<json::Element>& reply) {
    // These objects are views into the parsed document, so they are usable only while that
    // document lives.
    std::vector<json::Object> out;
    if (!reply || !reply->is_object()) return out;
    const auto listings = json::field(*reply, "epg_listings");
    if (!listings) return out;
    json::Array list;
    json::Object keyed;
    if (listings->get(list) == simdjson::SUCCESS) {
        for (json::Element e : list) {
            json::Object object;
            if (e.get(object) == simdjson::SUCCESS) out.push_back(object);
        }
    } else if (listings->get(keyed) == simdjson::SUCCESS) {
        struct Keyed {
            QString key;
            std::optional<std::int64_t> number;
            json::Element value;
        };
        std::vector<Keyed> values;
        for (auto [key, value] : keyed) {
            QString text = json::toQString(key);
            const auto number = xtream::parseDecimal(text);
            values.push_back({std::move(text), number, value});
        }
        // Merge sort: the mixed order need not be consistent, and that must not break the sort.
        std::stable_sort(values.begin(), values.end(), [](const Keyed& a, const Keyed& b) {
            // Numeric comparison puts key "2" before "10", which a text comparison would reverse.
            if (a.number && b.number) return *a.number < *b.number;
            return a.key < b.key;
        });
        for (const Keyed& k : values) {
            json::Object object;
            if (k.value.get(object) == simdjson::SUCCESS) out.push_back(object);
        }
    }
    return out;
}

// Fallback for entries without a usable epoch stamp. Blank, unreadable or non-text values give
// nothing.
std::optional<QDateTime> localTime(const std::optional<json::Element>& value) {
    const auto text = json::stringValue(value);
    if (!text) return std::nullopt;
    const QString trimmed = trimmedText(*text);
    if (trimmed.isEmpty()) return std::nullopt;
    auto parsed = parseIsoDate(trimmed);
    if (!parsed || !parsed->isValid()) return std::nullopt;
    // Epoch stamps also become local date-times, so both sources yield the same kind of value.
    return parsed->toLocalTime();
}

struct Times {
    QDateTime start;
    QDateTime end;
    qint64 startMs;
    qint64 endMs;
};

// Epoch stamps take precedence over date texts, and start and end are resolved separately, so one
// may come from a stamp and the other from a text.
std::optional<Times> timesOf(json::Object entry) {
    auto start = xtream::epoch(json::field(entry, "start_timestamp"));
    if (!start) start = localTime(json::field(entry, "start"));
    auto end = xtream::epoch(json::field(entry, "stop_timestamp"));
    if (!end) end = xtream::epoch(json::field(entry, "end_timestamp"));
    if (!end) {
        const auto endText = json::field(entry, "end");
        // The "stop" text is consulted only when "end" is absent or null.
        end = localTime(json::isNull(endText) ? json::field(entry, "stop") : endText);
    }
    if (!start || !end) return std::nullopt;
    const qint64 startMs = start->toMSecsSinceEpoch();
    const qint64 endMs = end->toMSecsSinceEpoch();
    // Drops empty and reversed intervals, which upholds the rule that a listing ends after it
    // starts.
    if (endMs <= startMs) return std::nullopt;
    return Times{*start, *end, startMs, endMs};
}

// A blank title rejects the entry; a blank description is kept as an empty text.
std::optional<XtreamEpgListing> listingOf(json::Object entry, const Times& times) {
    QString title = trimmedText(XtreamEpgListing::decodeEpgText(json::field(entry, "title")));
    if (title.isEmpty()) return std::nullopt;
    QString description = trimmedText(XtreamEpgListing::decodeEpgText(json::field(entry, "description")));
    if (description.size() > kMaxDescription) description.truncate(kMaxDescription);
    return XtreamEpgListing{std::move(title), times.start, times.end, std::move(description)};
}

// Maps a character to its 6-bit value, or -1 outside the alphabet. The padding sign also gives -1,
// so the caller has to strip it first.
int base64Value(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+' || c == u'-') return 62;
    if (c == u'/' || c == u'_') return 63;
    return -1;
}

// Standard or URL-safe alphabet, a length that is a multiple of four, "=" only as padding.
std::optional<QByteArray> decodeBase64(QStringView text) {
    if (text.isEmpty() || text.size() % 4 != 0) return std::nullopt;
    // At most two signs are taken as padding; a third stays in the data and makes the decoding
    // fail.
    qsizetype padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == u'=') ++padding;
    const qsizetype dataLength = text.size() - padding;
    QByteArray out;
    out.reserve(dataLength * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataLength; ++i) {
        const int v = base64Value(text[i].unicode());
        if (v < 0) return std::nullopt;
        // Six bits enter per character and a byte leaves once eight are waiting, so "YWJj" becomes
        // "abc". Older bits shifted off the top have already been written out, so the wraparound
        // does no harm.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

// Tab, line feed and carriage return pass, since descriptions may span lines. Other control
// characters, the replacement character and the two noncharacters at the end of the range suggest
// the text was not base64 after all.
bool hasUnprintable(const QString& text) {
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) ||
            c == 0xFFFD || c == 0xFFFE || c == 0xFFFF)
            return true;
    }
    return false;
}

}  // namespace

QString XtreamEpgListing::decodeEpgText(const std::optional<json::Element>& value) {
    const auto text = json::stringValue(value);
    if (!text) return QString();
    const QString trimmed = trimmedText(*text);
    if (trimmed.isEmpty()) return QString();
    // Plain words can look like base64. "News" has a valid length and alphabet but decodes to the
    // bytes 35 EC 2C, which are not UTF-8, so it is returned as sent.
    if (const auto bytes = decodeBase64(trimmed)) {
        if (auto decoded = decodeUtf8Strict(*bytes); decoded && !hasUnprintable(*decoded)) return *decoded;
    }
    return trimmed;
}

QList<XtreamEpgListing> XtreamEpgListing::parseShortEpg(const std::optional<json::Element>& reply) {
    std::vector<std::pair<qint64, XtreamEpgListing>> found;
    for (json::Object entry : entriesOf(reply)) {
        const auto times = timesOf(entry);
        if (!times) continue;
        if (auto listing = listingOf(entry, *times)) found.emplace_back(times->startMs, std::move(*listing));
    }
    // Stable, so listings with the same start keep their reply order; none are merged here.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<XtreamEpgListing> out;
    out.reserve(static_cast<qsizetype>(found.size()));
    for (auto& [start, listing] : found) out.append(std::move(listing));
    return out;
}

QList<XtreamEpgListing> XtreamEpgListing::parseCatchupEpg(const std::optional<json::Element>& reply,
                                                          std::chrono::milliseconds window, const QDateTime& now) {
    QList<XtreamEpgListing> out;
    if (window.count() <= 0) return out;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // Catch-up days have no upper bound: the window start stops at the earliest date.
    constexpr qint64 kEarliestMs = -8'640'000'000'000'000;
    // Compares before subtracting so that a huge window cannot overflow. For a now of
    // 1,700,000,000,000 and a one-day window of 86,400,000, the start is 1,699,913,600,000.
    const qint64 fromMs = window.count() >= nowMs - kEarliestMs ? kEarliestMs : nowMs - window.count();
    struct Kept {
        Times times;
        json::Object entry;
    };
    std::vector<Kept> kept;
    for (json::Object entry : entriesOf(reply)) {
        const auto times = timesOf(entry);
        if (!times || times->startMs < fromMs || times->startMs > nowMs) continue;
        // The archive flag matters only once a programme has ended; one still running is kept
        // whatever the flag says.
        if (nowMs >= times->endMs) {
            // A missing flag counts as archived; only an explicit false or 0 drops the entry.
            const auto archive = json::field(entry, "has_archive");
            if (archive && archive->is_bool() && !bool(*archive)) continue;
            if (archive && json::intValue(archive) == 0) continue;
        }
        kept.push_back({*times, entry});
    }
    // Newest first. Among equal starts the stable sort keeps reply order, so the duplicate check
    // below favours the entry the server sent first.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return a.times.startMs > b.times.startMs; });
    QSet<qint64> seen;
    for (const Kept& k : kept) {
        // The limit counts listings actually produced, so entries dropped for a blank title do not
        // use it up.
        if (out.size() >= kMaxCatchup) break;
        if (seen.contains(k.times.startMs)) continue;
        seen.insert(k.times.startMs);
        if (auto listing = listingOf(k.entry, k.times)) out.append(std::move(*listing));
    }
    return out;
}

}  // namespace oxlen
