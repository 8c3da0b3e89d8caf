#pragma once

// Stored JSON bodies as Qt JSON values: read with simdjson, written with RapidJSON.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace oxlen::json {

// The decoded value, or nothing when the text is not JSON.
std::optional<QJsonValue> decodeValue(const QByteArray& text);
QByteArray encodeValue(const QJsonValue& value);

}  // namespace oxlen::json
