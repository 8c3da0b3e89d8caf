#pragma once

// XMLTV times: "YYYYMMDDhhmmss +hhmm" with every field after the year optional, an optional
// numeric offset, and anything after that ignored.

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace oxlen {

// Epoch milliseconds (UTC), or none when the text does not start with a valid time.
std::optional<std::int64_t> parseXmltvTime(QStringView text);
// The same on UTF-8 bytes (the parser's attribute values).
std::optional<std::int64_t> parseXmltvTimeUtf8(QByteArrayView text);

}  // namespace oxlen
