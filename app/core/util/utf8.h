#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace oxlen {

// Strict decoding: nothing when the bytes are not well-formed UTF-8.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
// Tolerant decoding: malformed sequences become U+FFFD. A leading byte-order mark is kept.
QString decodeUtf8Lenient(QByteArrayView bytes);

}  // namespace oxlen
