/*
 * Wraps simdjson for reading and RapidJSON for writing. Readers parse bytes into a tree, look up a
 * field, and pass the optional result straight to a converter, which takes a missing field as one
 * more case and so needs no check in between. The converters differ in how much they accept:
 * wholeNumber refuses the texts and fractions that intValue takes. The write helpers hand over
 * UTF-8 with explicit lengths.
 */
#include "core/util/json.h"

#include "core/util/numbers.h"

#include <cmath>

namespace oxlen::json {

simdjson::simdjson_result<Element> parse(simdjson::dom::parser& parser, const QByteArray& bytes) {
    // QByteArray keeps a terminating NUL only; simdjson wants SIMDJSON_PADDING bytes.
    if (bytes.capacity() - bytes.size() >= static_cast<qsizetype>(simdjson::SIMDJSON_PADDING)) {
        // The spare capacity serves as the padding, so simdjson is told not to copy; a QByteArray
        // wrapping raw data reports no capacity and goes the copying way.
        return parser.parse(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                            false);
    }
    return parser.parse(bytes.constData(), static_cast<size_t>(bytes.size()), true);
}

std::optional<Element> field(Object object, std::string_view key) {
    std::optional<Element> found;
    // The scan goes on after a match so that a later duplicate wins: {"a":1,"a":2} gives 2 for a.
    for (auto [k, v] : object)
        if (k == key) found = v;
    return found;
}

std::optional<Element> field(Element element, std::string_view key) {
    Object object;
    // A list, text or number counts as having no fields, the same answer as a missing key.
    if (element.get(object) != simdjson::SUCCESS) return std::nullopt;
    return field(object, key);
}

bool isNull(const std::optional<Element>& value) {
    return !value || value->is_null();
}

QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString textForm(Element value) {
    switch (value.type()) {
        case simdjson::dom::element_type::STRING: return toQString(std::string_view(value));
        case simdjson::dom::element_type::INT64: return QString::number(int64_t(value));
        case simdjson::dom::element_type::UINT64: return QString::number(uint64_t(value));
        case simdjson::dom::element_type::DOUBLE: return realToText(double(value));
        case simdjson::dom::element_type::BOOL: return bool(value) ? QStringLiteral("true") : QStringLiteral("false");
        case simdjson::dom::element_type::NULL_VALUE: return QStringLiteral("null");
        case simdjson::dom::element_type::ARRAY:
        case simdjson::dom::element_type::OBJECT: {
            const std::string minified = simdjson::minify(value);
            return toQString(minified);
        }
    }
    return {};
}

QString textOr(const std::optional<Element>& value, const QString& fallback) {
    if (isNull(value)) return fallback;
    return textForm(*value);
}

std::optional<QString> stringValue(const std::optional<Element>& value) {
    if (!value || !value->is_string()) return std::nullopt;
    return toQString(std::string_view(*value));
}

std::optional<std::int64_t> intValue(const std::optional<Element>& value) {
    if (!value) return std::nullopt;
    switch (value->type()) {
        case simdjson::dom::element_type::INT64: return int64_t(*value);
        case simdjson::dom::element_type::UINT64: {
            const uint64_t u = uint64_t(*value);
            // A value above INT64_MAX would turn negative in the cast: 18446744073709551615 would
            // become -1.
            if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        case simdjson::dom::element_type::DOUBLE: return truncateToInt64(double(*value));
        case simdjson::dom::element_type::STRING: return parseIntText(toQString(std::string_view(*value)));
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> wholeNumber(const std::optional<Element>& value) {
    if (!value) return std::nullopt;
    switch (value->type()) {
        case simdjson::dom::element_type::INT64:
        case simdjson::dom::element_type::UINT64: return intValue(value);
        case simdjson::dom::element_type::DOUBLE: {
            const double d = double(*value);
            // Infinity equals its own truncation, so it needs the finite check. 3.0 gives 3, while
            // 3.5 gives nothing where intValue gives 3.
            if (std::isfinite(d) && std::trunc(d) == d) return truncateToInt64(d);
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

std::optional<double> realValue(const std::optional<Element>& value) {
    if (!value) return std::nullopt;
    switch (value->type()) {
        // Integers beyond 2^53 may lose their last digits here: 9007199254740993 becomes
        // 9007199254740992.
        case simdjson::dom::element_type::INT64: return static_cast<double>(int64_t(*value));
        case simdjson::dom::element_type::UINT64: return static_cast<double>(uint64_t(*value));
        case simdjson::dom::element_type::DOUBLE: return double(*value);
        case simdjson::dom::element_type::STRING: return parseRealText(toQString(std::string_view(*value)));
        default: return std::nullopt;
    }
}

bool flagValue(const std::optional<Element>& value) {
    if (!value) return false;
    switch (value->type()) {
        case simdjson::dom::element_type::BOOL: return bool(*value);
        // Other nonzero numbers, such as 2 or -1, are false.
        case simdjson::dom::element_type::INT64: return int64_t(*value) == 1;
        case simdjson::dom::element_type::UINT64: return uint64_t(*value) == 1;
        case simdjson::dom::element_type::DOUBLE: return double(*value) == 1.0;
        case simdjson::dom::element_type::STRING: {
            const QString t = toQString(std::string_view(*value)).trimmed().toLower();
            return t == QLatin1String("1") || t == QLatin1String("true");
        }
        default: return false;
    }
}

void writeString(Writer& writer, QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    // The bytes are escaped into the output before this returns, so the temporary may go. The
    // explicit length keeps a text with an embedded NUL whole.
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), true);
}

void writeUtf8String(Writer& writer, QByteArrayView utf8) {
    // An empty view may hold a null pointer, which RapidJSON asserts against, so an empty literal
    // is passed instead.
    writer.String(utf8.isEmpty() ? "" : utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()), true);
}

void writeKey(Writer& writer, std::string_view key) {
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()), true);
}

QByteArray toBytes(const Buffer& buffer) {
    // QByteArray shares its data, so this copies no bytes until the buffer is written to again.
    return buffer.bytes();
}

}  // namespace oxlen::json
