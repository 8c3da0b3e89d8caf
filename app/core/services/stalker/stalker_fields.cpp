/*
 * Reduces loosely typed portal values to trimmed texts, checked numbers and categories. Texts, ids
 * and durations funnel through stalkerText, which turns a value that is neither text nor number
 * into an empty text, so a reader that tries several keys simply moves on. Years and ratings then
 * apply a pattern or a range on top, and the category reader combines these pieces for a whole
 * list.
 */
#include "core/services/stalker/stalker_fields.h"

#include "core/services/xtream/xtream_fields.h"
#include "core/util/numbers.h"
#include "core/util/text_scan.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace oxlen {

namespace {

// Bool, null, lists and objects are refused, so a JSON true cannot become an id or a title.
bool isTextOrNumber(const json::Element& value) {
    switch (value.type()) {
        case simdjson::dom::element_type::STRING:
        case simdjson::dom::element_type::INT64:
        case simdjson::dom::element_type::UINT64:
        case simdjson::dom::element_type::DOUBLE: return true;
        default: return false;
    }
}

}  // namespace

QString stalkerText(const std::optional<json::Element>& value) {
    if (!value || !isTextOrNumber(*value)) return {};
    return trimmedText(json::textForm(*value));
}

QString stalkerId(json::Object record, std::string_view key) {
    return stalkerText(json::field(record, key));
}

QString stalkerId(const std::optional<json::Element>& record, std::string_view key) {
    if (!record) return {};
    return stalkerText(json::field(*record, key));
}

std::optional<std::int64_t> stalkerInt(const std::optional<json::Element>& value) {
    return json::intValue(value);
}

std::optional<std::int64_t> stalkerIntText(QStringView text) {
    return parseIntText(trimmedView(text));
}

QString stalkerFirstText(json::Object record, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        const QString text = stalkerText(json::field(record, key));
        if (!text.isEmpty()) return text;
    }
    return {};
}

QString stalkerYear(json::Object record) {
    static const QRegularExpression year(QStringLiteral("(19|20)\\d{2}"));
    // The key is settled before the pattern is tried: a "year" of "n/a" gives an empty result even
    // when "released" holds a year.
    const QString text = stalkerFirstText(record, {"year", "released", "releasedate"});
    const auto match = year.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

std::optional<double> stalkerRating(json::Object record) {
    for (const auto key : {"rating_imdb", "rating_kinopoisk", "rating"}) {
        const auto value = json::field(record, key);
        if (!value) continue;
        QString text = trimmedText(json::textForm(*value));
        // A decimal comma is accepted, so "7,5" is read as 7.5.
        text.replace(u',', u'.');
        const auto rating = parseRealText(text);
        // A value out of range passes the turn to the next key: 75 under the first key and 7.5
        // under the second give 7.5.
        if (rating && std::isfinite(*rating) && *rating >= 0 && *rating <= 10) return rating;
    }
    return std::nullopt;
}

QString stalkerDuration(const QString& raw) {
    static const QRegularExpression clock(QStringLiteral("^\\d{1,3}:\\d{2}(?::\\d{2})?\\z"));
    const QString text = trimmedText(raw);
    if (text.isEmpty()) return {};
    if (clock.match(text).hasMatch()) return text;
    const auto minutes = stalkerIntText(text);
    if (!minutes || *minutes < 1 || *minutes > 100000) return {};
    // 125 minutes become "02:05:00"; the width only pads, so 6000 minutes become "100:00:00".
    return QStringLiteral("%1:%2:00")
        .arg(*minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(*minutes % 60, 2, 10, QLatin1Char('0'));
}

QString stalkerDuration(const std::optional<json::Element>& value) {
    return stalkerDuration(stalkerText(value));
}

QList<StalkerCategory> stalkerCategories(const std::optional<json::Element>& value) {
    QList<StalkerCategory> out;
    json::Array list;
    if (!value || value->get(list) != simdjson::SUCCESS) return out;
    QSet<QString> seen;
    for (json::Element element : list) {
        json::Object record;
        if (element.get(record) != simdjson::SUCCESS) continue;
        StalkerCategory category;
        category.id = stalkerId(record);
        // The first record with an id wins; ids are compared as text, so 5 and "5" are the same
        // category.
        if (category.id.isEmpty() || category.id == QLatin1String("*") || seen.contains(category.id)) continue;
        seen.insert(category.id);
        category.title = stalkerFirstText(record, {"title", "name", "alias"});
        category.censored = xtream::authAccepted(json::field(record, "censored"));
        out.append(std::move(category));
    }
    return out;
}

}  // namespace oxlen
