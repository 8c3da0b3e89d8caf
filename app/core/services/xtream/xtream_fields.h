#pragma once

// The readers every Xtream reply goes through. Servers send the same field as a number, a
// numeric text, a blank text or null, so each reader states what it accepts.

#include "core/util/json.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace oxlen::xtream {

// The account flag: true, a number equal to 1, or a text "1" / "true" (trimmed, any case).
bool authAccepted(const std::optional<json::Element>& value);

// Unix seconds above 0 as local time. A number is truncated, a text trimmed and read as a
// decimal integer. Times whose milliseconds leave the range of representable dates
// (±8.64e15 ms) are treated as absent, like every other unusable value.
std::optional<QDateTime> epoch(const std::optional<json::Element>& value);

// The value's text form, unchanged, or nothing when it is missing, null or blank once trimmed.
std::optional<QString> fieldText(const std::optional<json::Element>& value);
// The Xtream field reader: fieldText or `fallback`.
QString field(const std::optional<json::Element>& value, const QString& fallback = QString());
QString field(json::Object object, std::string_view key, const QString& fallback = QString());

// A rating from 0 to 10 (from 0 to 5 and doubled with `scale5`); 0 is a rating. Nothing for a
// missing, blank, non-numeric, non-finite or out-of-range value.
std::optional<double> parseRating(const std::optional<json::Element>& value, bool scale5 = false);

// Integers of the episode lists: an integer, a finite whole real, or a text of 1 to 9 decimal
// digits with white space around; never negative.
std::optional<std::int64_t> nonNegativeInt(const std::optional<json::Element>& value);
// nonNegativeInt without 0.
std::optional<std::int64_t> positiveInt(const std::optional<json::Element>& value);

// The first of `keys` whose value is a text, number or true/false with a non-blank text form,
// trimmed; else empty.
QString firstNonEmpty(json::Object object, std::initializer_list<std::string_view> keys);

// Unix seconds → local time, nothing when out of the representable range.
std::optional<QDateTime> fromUnixSeconds(std::int64_t seconds);

// Decimal integer with an optional sign after trimming; nothing on anything else.
std::optional<std::int64_t> parseDecimal(QStringView text);

}  // namespace oxlen::xtream
