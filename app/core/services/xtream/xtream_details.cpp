/*
 * Turns the info object of a detail reply into trimmed texts plus a duration in seconds and a
 * runtime in minutes. Where a field has several possible keys, they are tried in a fixed order and
 * the first usable value wins; a field that nothing fills stays empty instead of failing the
 * parse. A positive count of seconds supplies both lengths. Without one, the duration texts are
 * read twice through the same helper, once per unit.
 */
#include "core/services/xtream/xtream_details.h"
#include "core/util/text_scan.h"

#include "core/services/xtream/xtream_fields.h"

#include <cmath>
#include <initializer_list>

namespace oxlen {

namespace {

// The first key whose value is a text or a number with a non-blank text form, trimmed.
QString textField(json::Object info, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const auto value = json::field(info, key);
        // A null, boolean, list or object moves on to the next key, just as a blank text does.
        if (!value || !(value->is_string() || value->is_number())) continue;
        QString text = trimmedText(json::textForm(*value));
        if (!text.isEmpty()) return text;
    }
    return QString();
}

// The value may be a single address or a list of them; list entries that are not http(s) texts are
// passed over until one fits.
QString backdrop(json::Object info) {
    const auto value = json::field(info, "backdrop_path");
    if (!value) return QString();
    auto accept = [](json::Element e) -> QString {
        if (!e.is_string()) return QString();
        QString text = trimmedText(json::toQString(std::string_view(e)));
        if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return text;
        return QString();
    };
    json::Array list;
    if (value->get(list) != simdjson::SUCCESS) return accept(*value);
    for (json::Element e : list)
        if (QString url = accept(e); !url.isEmpty()) return url;
    return QString();
}

struct Clock {
    std::int64_t hours, minutes, seconds;
};

// h:mm or h:mm:ss with 1 or 2 digits of hours.
std::optional<Clock> clockForm(QStringView text) {
    // Indexes without a bounds check, so the length tests below must come before any call.
    auto digits = [&](qsizetype from, qsizetype count) -> std::optional<std::int64_t> {
        std::int64_t v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return std::nullopt;
            v = v * 10 + (c - u'0');
        }
        return v;
    };
    const qsizetype colon = text.indexOf(u':');
    if (colon != 1 && colon != 2) return std::nullopt;
    const qsizetype rest = text.size() - colon - 1;
    // Two characters after the colon are mm, five are mm:ss. Values above 59 are not refused: 0:90
    // counts as 90 minutes.
    if (rest != 2 && rest != 5) return std::nullopt;
    const auto h = digits(0, colon);
    const auto m = digits(colon + 1, 2);
    if (!h || !m) return std::nullopt;
    std::int64_t s = 0;
    if (rest == 5) {
        if (text[colon + 3] != u':') return std::nullopt;
        const auto sec = digits(colon + 4, 2);
        if (!sec) return std::nullopt;
        s = *sec;
    }
    return Clock{*h, *m, s};
}

// Zero and negative counts are treated as absent, which sends parse to the duration texts.
std::optional<std::int64_t> secondsField(json::Object info) {
    const auto secs = json::intValue(json::field(info, "duration_secs"));
    if (secs && *secs > 0) return secs;
    return std::nullopt;
}

// A plain number is read as minutes and scaled to the caller's unit: "95" gives 5700 with a factor
// of 60 and 95 with a factor of 1.
template <class FromClock>
std::optional<std::int64_t> fromDurationTexts(json::Object info, FromClock fromClock, std::int64_t minuteFactor) {
    for (std::string_view key : {std::string_view("duration"), std::string_view("episode_run_time")}) {
        const QString text = trimmedText(json::textOr(json::field(info, key), QString()));
        if (text.isEmpty()) continue;
        if (const auto clock = clockForm(text)) {
            const std::int64_t v = fromClock(*clock);
            if (v > 0) return v;
            // A clock of zero, such as 0:00, tells nothing about the length, so the next key gets
            // its turn.
            continue;
        }
        const auto minutes = xtream::parseDecimal(text);
        // The upper limit keeps the product within 64 bits for factors up to 60.
        if (minutes && *minutes > 0 && *minutes <= INT64_MAX / 60) return *minutes * minuteFactor;
    }
    return std::nullopt;
}

}  // namespace

// The numbers are tested for presence, not value: a runtime of 0 minutes still makes the details
// non-empty.
bool XtreamDetails::isEmpty() const {
    return plot.isEmpty() && genre.isEmpty() && cast.isEmpty() && director.isEmpty() && releaseDate.isEmpty() &&
           backdropUrl.isEmpty() && !runtimeMinutes && !durationSeconds;
}

XtreamDetails XtreamDetails::parse(const std::optional<json::Element>& reply) {
    XtreamDetails details;
    if (!reply || !reply->is_object()) return details;
    const auto infoValue = json::field(*reply, "info");
    json::Object info;
    if (!infoValue || infoValue->get(info) != simdjson::SUCCESS) return details;
    details.plot = textField(info, {"plot", "description"});
    details.genre = textField(info, {"genre"});
    details.cast = textField(info, {"cast", "actors"});
    details.director = textField(info, {"director"});
    details.releaseDate = textField(info, {"releasedate", "releaseDate", "release_date"});
    details.backdropUrl = backdrop(info);
    if (const auto secs = secondsField(info)) {
        details.durationSeconds = secs;
        // Halves round up: 5430 seconds are 90.5 minutes and become 91, while 20 seconds become 0.
        details.runtimeMinutes = static_cast<std::int64_t>(std::round(static_cast<double>(*secs) / 60.0));
    } else {
        details.durationSeconds = fromDurationTexts(
            info, [](const Clock& c) { return c.hours * 3600 + c.minutes * 60 + c.seconds; }, 60);
        // Seconds of a clock are dropped here: 1:30:45 gives 5445 seconds above and 90 minutes
        // now.
        details.runtimeMinutes = fromDurationTexts(
            info, [](const Clock& c) { return c.hours * 60 + c.minutes; }, 1);
    }
    return details;
}

}  // namespace oxlen
