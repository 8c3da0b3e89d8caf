/*
 * Converts between JSON text and Qt JSON values by recursion in both directions. Decoding parses
 * into a simdjson tree, which toValue copies into Qt containers; encoding walks the Qt value and
 * feeds a RapidJSON writer.
 */
#include "core/services/storage/json_objects.h"

#include "core/util/json.h"

#include <cmath>

namespace oxlen::json {
namespace {

QJsonValue toValue(Element e) {
    switch (e.type()) {
        case simdjson::dom::element_type::ARRAY: {
            QJsonArray out;
            for (Element child : Array(e)) out.append(toValue(child));
            return out;
        }
        case simdjson::dom::element_type::OBJECT: {
            QJsonObject out;
            // insert replaces an existing member, so the last duplicate wins: {"a":1,"a":2}
            // decodes to a = 2.
            for (auto [key, child] : Object(e)) out.insert(toQString(key), toValue(child));
            return out;
        }
        case simdjson::dom::element_type::INT64: return QJsonValue(qint64(std::int64_t(e)));
        // simdjson reports UINT64 only for numbers above the signed 64-bit range, which QJsonValue
        // cannot hold as integers. The double may round: 18446744073709551615 becomes
        // 18446744073709551616.
        case simdjson::dom::element_type::UINT64: return QJsonValue(double(std::uint64_t(e)));
        case simdjson::dom::element_type::DOUBLE: return QJsonValue(double(e));
        case simdjson::dom::element_type::STRING: return QJsonValue(toQString(std::string_view(e)));
        case simdjson::dom::element_type::BOOL: return QJsonValue(bool(e));
        case simdjson::dom::element_type::NULL_VALUE: break;
    }
    return QJsonValue(QJsonValue::Null);
}

void write(Writer& w, const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Array:
            w.StartArray();
            for (const QJsonValue& child : v.toArray()) write(w, child);
            w.EndArray();
            return;
        case QJsonValue::Object: {
            const QJsonObject object = v.toObject();
            w.StartObject();
            for (auto it = object.begin(); it != object.end(); ++it) {
                writeString(w, it.key());
                write(w, it.value());
            }
            w.EndObject();
            return;
        }
        case QJsonValue::Double: {
            // 5 leaves as 5, while 2.5 fails the integer test and is written as a double. NaN and
            // infinity have no JSON notation, so they become null.
            const double d = v.toDouble();
            // Whole numbers held as integers go out as integers.
            if (const qint64 i = v.toInteger(); QJsonValue(i) == v && std::floor(d) == d)
                w.Int64(i);
            else if (std::isfinite(d))
                w.Double(d);
            else
                w.Null();
            return;
        }
        case QJsonValue::String: writeString(w, v.toString()); return;
        case QJsonValue::Bool: w.Bool(v.toBool()); return;
        // Covers both Null and Undefined.
        default: w.Null(); return;
    }
}

}  // namespace

std::optional<QJsonValue> decodeValue(const QByteArray& text) {
    // The parser owns the memory the parsed elements point into, so it must live until toValue has
    // copied everything.
    simdjson::dom::parser parser;
    auto doc = parse(parser, text);
    // The text "null" is valid and yields a Null value, distinct from the empty optional for a
    // parse error.
    if (doc.error()) return std::nullopt;
    return toValue(doc.value());
}

QByteArray encodeValue(const QJsonValue& value) {
    Buffer buffer;
    Writer writer(buffer);
    write(writer, value);
    return toBytes(buffer);
}

}  // namespace oxlen::json
