/*
 * Converts loosely typed reply values, where a number may arrive as a JSON number or as text, into
 * texts, integers, ratings and dates. The helpers are stateless and report unusable input as an
 * empty optional or a fallback text instead of throwing. Date conversion builds on the decimal
 * parser, and the positive integer reader builds on the non-negative one. Range checks come before
 * the arithmetic they protect.
 */
#include "core/services/xtream/xtream_fields.h"
#include "core/util/text_scan.h"

#include "core/util/numbers.h"

#include <cmath>

namespace oxlen::xtream {

namespace {

// Dates are representable up to 8.64e15 ms either side of the epoch.
constexpr std::int64_t kMaxEpochSeconds = 8'640'000'000'000;

bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool authAccepted(const std::optional<json::Element>& value) {
    return json::flagValue(value);
}

std::optional<QDateTime> fromUnixSeconds(std::int64_t seconds) {
    // The limit also keeps the multiplication to milliseconds far from overflow.
    if (seconds > kMaxEpochSeconds || seconds < -kMaxEpochSeconds) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000);
}

// Accepts one optional sign and ASCII digits between blanks: " +42 " gives 42, while "4.2", "-"
// and an empty text give nothing.
std::optional<std::int64_t> parseDecimal(QStringView text) {
    text = trimmedView(text);
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i >= text.size()) return std::nullopt;
    std::uint64_t acc = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        // Tests before multiplying, so the magnitude never exceeds INT64_MAX + 1. That one extra
        // value is needed to read INT64_MIN.
        if (acc > (static_cast<std::uint64_t>(INT64_MAX) + 1 - (c - u'0')) / 10) return std::nullopt;
        acc = acc * 10 + (c - u'0');
    }
    if (negative) {
        if (acc > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        // INT64_MIN is returned directly because its magnitude has no positive signed counterpart
        // to negate.
        return acc == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(acc);
    }
    if (acc > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(acc);
}

std::optional<QDateTime> epoch(const std::optional<json::Element>& value) {
    if (json::isNull(value)) return std::nullopt;
    std::optional<std::int64_t> seconds;
    switch (value->type()) {
        case simdjson::dom::element_type::INT64: seconds = int64_t(*value); break;
        case simdjson::dom::element_type::UINT64: seconds = json::intValue(value); break;
        // Fractions of a second are cut off: 1700000000.9 is read as 1700000000.
        case simdjson::dom::element_type::DOUBLE: seconds = truncateToInt64(double(*value)); break;
        default: seconds = parseDecimal(json::textForm(*value)); break;
    }
    // Zero and negative stamps count as missing, which lets callers try another field.
    if (!seconds || *seconds <= 0) return std::nullopt;
    return fromUnixSeconds(*seconds);
}

// Blank texts count as missing, but a text that passes is returned untrimmed, with any surrounding
// blanks intact.
std::optional<QString> fieldText(const std::optional<json::Element>& value) {
    if (json::isNull(value)) return std::nullopt;
    if (value->is_string()) {
        const std::string_view raw(*value);
        if (raw.empty()) return std::nullopt;
        const auto first = static_cast<unsigned char>(raw.front());
        const auto last = static_cast<unsigned char>(raw.back());
        QString text = json::toQString(raw);
        // Most values start and end with a visible ASCII character: no need to trim to know.
        const bool plainEnds = first > 0x20 && first < 0x80 && last > 0x20 && last < 0x80;
        if (!plainEnds && trimmedView(text).isEmpty()) return std::nullopt;
        return text;
    }
    // Integers are formatted directly and cannot be blank, so they skip the check below.
    switch (value->type()) {
        case simdjson::dom::element_type::INT64: return QString::number(int64_t(*value));
        case simdjson::dom::element_type::UINT64: return QString::number(uint64_t(*value));
        default: break;
    }
    QString text = json::textForm(*value);
    if (trimmedView(text).isEmpty()) return std::nullopt;
    return text;
}

QString field(const std::optional<json::Element>& value, const QString& fallback) {
    if (auto text = fieldText(value)) return std::move(*text);
    return fallback;
}

QString field(json::Object object, std::string_view key, const QString& fallback) {
    return field(json::field(object, key), fallback);
}

std::optional<double> parseRating(const std::optional<json::Element>& value, bool scale5) {
    if (json::isNull(value)) return std::nullopt;
    std::optional<double> number;
    switch (value->type()) {
        case simdjson::dom::element_type::INT64: number = static_cast<double>(int64_t(*value)); break;
        case simdjson::dom::element_type::UINT64: number = static_cast<double>(uint64_t(*value)); break;
        case simdjson::dom::element_type::DOUBLE: number = double(*value); break;
        default: {
            const QString text = trimmedText(json::textForm(*value));
            if (text.isEmpty()) return std::nullopt;
            number = parseRealText(text);
        }
    }
    // NaN would slip through the range test below, as both of its comparisons are false for it.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    const double top = scale5 ? 5.0 : 10.0;
    if (*number < 0 || *number > top) return std::nullopt;
    return scale5 ? *number * 2 : *number;
}

// Text must consist of digits apart from outer blanks: "007" gives 7, while "+5" and "1.0" give
// nothing.
std::optional<std::int64_t> nonNegativeInt(const std::optional<json::Element>& value) {
    if (!value) return std::nullopt;
    std::optional<std::int64_t> n;
    switch (value->type()) {
        case simdjson::dom::element_type::STRING: {
            std::string_view raw(*value);
            while (!raw.empty() && isAsciiBlank(raw.front())) raw.remove_prefix(1);
            while (!raw.empty() && isAsciiBlank(raw.back())) raw.remove_suffix(1);
            // Nine digits always fit, so the loop needs no overflow test; longer texts are
            // refused, even when padded with zeros.
            if (raw.empty() || raw.size() > 9) break;
            std::int64_t acc = 0;
            for (char c : raw) {
                if (c < '0' || c > '9') return std::nullopt;
                acc = acc * 10 + (c - '0');
            }
            n = acc;
            break;
        }
        default: n = json::wholeNumber(value); break;
    }
    if (!n || *n < 0) return std::nullopt;
    return n;
}

// For numbers that start at 1, where a 0 means that none was given.
std::optional<std::int64_t> positiveInt(const std::optional<json::Element>& value) {
    auto n = nonNegativeInt(value);
    if (n && *n == 0) return std::nullopt;
    return n;
}

// Tries the keys in the order given and returns trimmed text. Nulls, lists and objects are passed
// over like blank texts, and an empty result means no key had a usable value.
QString firstNonEmpty(json::Object object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const auto value = json::field(object, key);
        if (!value) continue;
        switch (value->type()) {
            case simdjson::dom::element_type::STRING:
            case simdjson::dom::element_type::INT64:
            case simdjson::dom::element_type::UINT64:
            case simdjson::dom::element_type::DOUBLE:
            case simdjson::dom::element_type::BOOL: {
                QString text = trimmedText(json::textForm(*value));
                if (!text.isEmpty()) return text;
                break;
            }
            default: break;
        }
    }
    return QString();
}

}  // namespace oxlen::xtream
