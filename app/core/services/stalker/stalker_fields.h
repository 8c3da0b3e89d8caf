#pragma once

// The readers every portal record goes through. Portals send the same fact as a number or a
// text, under one of several keys, so each reader states what it accepts. They keep no state and
// never throw: an unreadable value gives an empty text, nothing or an empty list.

#include "core/util/json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace oxlen {

struct StalkerCategory {
    bool censored = false;
    QString id;
    QString title;

    bool operator==(const StalkerCategory&) const = default;
};

// A text or a number, trimmed ("7", "2.0", "7.5"); anything else is empty.
QString stalkerText(const std::optional<json::Element>& value);
QString stalkerId(json::Object record, std::string_view key = "id");
QString stalkerId(const std::optional<json::Element>& record, std::string_view key = "id");
// An integer, a finite real cut toward zero, or a text read as an integer ("0x" for hex).
std::optional<std::int64_t> stalkerInt(const std::optional<json::Element>& value);
// The first key whose value is a text or number that is non-empty once trimmed.
QString stalkerFirstText(json::Object record, std::initializer_list<std::string_view> keys);
// Four digits 19xx or 20xx from the first non-empty of "year", "released", "releasedate".
QString stalkerYear(json::Object record);
// The first rating from 0 to 10 under "rating_imdb", "rating_kinopoisk", "rating".
std::optional<double> stalkerRating(json::Object record);
// A clock text kept as it is, or whole minutes as "hh:mm:00"; else empty.
QString stalkerDuration(const QString& text);
QString stalkerDuration(const std::optional<json::Element>& value);
std::optional<std::int64_t> stalkerIntText(QStringView text);
// The categories of a genre list, in portal order, without "*", empty and repeated ids.
QList<StalkerCategory> stalkerCategories(const std::optional<json::Element>& value);

}  // namespace oxlen
