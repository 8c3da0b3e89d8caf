#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace oxlen {

// ISO 8601 extended form with milliseconds: "2024-05-01T12:30:00.000Z" for UTC times, no
// offset for local times.
QString toIsoText(const QDateTime& time);

// Lenient reader: date only, "T" or a blank, fewer or more fraction digits, "Z" or a numeric
// offset ("+02:00", "+0200", "+02"), compact forms ("20240501T123000"). A time with a zone
// comes back in UTC; one without is local. Nothing when it does not parse or names no real
// calendar date.
std::optional<QDateTime> parseIsoDate(QStringView text);

}  // namespace oxlen
