/*
 * Converts 64-bit integers and reals from text, and reals to text, without exceptions: a parse
 * that fails returns nullopt. Formatting takes the shortest digits from std::to_chars and lays
 * them out again by exponent. Integer parsing collects an unsigned magnitude first and applies
 * sign and range rules at the end. Real parsing filters the characters before the library parsers
 * see them, then demands that the whole text was consumed.
 */
#include "core/util/numbers.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace oxlen {

QString realToText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // -0.0 compares equal to 0, so only the sign bit tells them apart.
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest digits that round-trip, in scientific form: d[.ddd]e[+-]x.
    char buf[64];
    // The longest shortest-form double takes 24 characters, so the buffer cannot run out and the
    // error code needs no check.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    // atoi reads the signed, zero-padded exponent: "e+02" gives 2 and "e-07" gives -7.
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    std::string out;
    if (exponent >= 21 || exponent < -6) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out += "e";
        out += exponent >= 0 ? "+" : "-";
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        // The point goes after exponent + 1 digits. 1234.5 has digits "12345" and exponent 3, so
        // four digits precede it; 100 has digit "1" and exponent 2, so it is padded to "100" and
        // gets ".0".
        const std::size_t intLen = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    } else {
        // 0.0000015 has digits "15" and exponent -6: five zeros follow the point, then the digits.
        out.assign("0.");
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
    }
    if (negative) out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::optional<std::int64_t> parseIntText(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        i = 1;
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays in base 10 and fails at the
    // "x".
    if (text.size() - i > 2 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    std::uint64_t acc = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        unsigned d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return std::nullopt;
        // Tested before the multiplication, because unsigned overflow would wrap silently and
        // yield a wrong number.
        if (acc > (UINT64_MAX - d) / static_cast<unsigned>(base)) return std::nullopt;
        acc = acc * static_cast<unsigned>(base) + d;
    }
    // The magnitude of INT64_MIN, 2^63, is one more than INT64_MAX. It cannot be negated as a
    // signed value, so that case returns the constant directly.
    constexpr std::uint64_t kMinMagnitude = static_cast<std::uint64_t>(INT64_MAX) + 1;
    if (negative) {
        // The two's complement reading below is for unsigned-looking hexadecimal only:
        // "0xFFFFFFFFFFFFFFFF" gives -1, but the same digits after a minus sign are out of range.
        if (acc > kMinMagnitude) return std::nullopt;
        if (acc == kMinMagnitude) return INT64_MIN;
        return -static_cast<std::int64_t>(acc);
    }
    // Hexadecimal texts of up to 64 bits read as two's complement, like the platform's integer parse.
    if (base == 16) return static_cast<std::int64_t>(acc);
    if (acc > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(acc);
}

std::optional<double> parseRealText(QStringView text) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QByteArray latin = text.toLatin1();
    const char* s = latin.constData();
    const char* body = (*s == '+' || *s == '-') ? s + 1 : s;
    // The sign has no effect here: "-NaN" is accepted as NaN too.
    if (std::strcmp(body, "NaN") == 0) return std::nan("");
    if (std::strcmp(body, "Infinity") == 0)
        return *s == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Only plain decimal forms: digits, one point, an exponent.
    bool digit = false;
    // This checks characters, not their order. It keeps out forms strtod would take, such as "inf"
    // or "0x1p3"; a misplaced sign as in "1-2" is caught later, when the parse stops short of the
    // end.
    for (const char* p = body; *p; ++p) {
        const char c = *p;
        if ((c >= '0' && c <= '9'))
            digit = true;
        else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')
            continue;
        else
            return std::nullopt;
    }
    if (!digit) return std::nullopt;
    double out = 0;
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    const char* begin = *s == '+' ? s + 1 : s;
    auto res = std::from_chars(begin, s + latin.size(), out, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as the platform's real parse does.
        out = std::strtod(begin, nullptr);
    } else if (res.ec != std::errc() || res.ptr != s + latin.size()) {
        // "1." and ".5" are fine for strtod-style parsing.
        char* end = nullptr;
        out = std::strtod(begin, &end);
        if (end != s + latin.size()) return std::nullopt;
    }
    return out;
}

}  // namespace oxlen
