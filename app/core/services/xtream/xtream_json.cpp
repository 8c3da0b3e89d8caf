/*
 * Decodes a reply body in up to three parses: the bytes as they came, the text with malformed
 * UTF-8 replaced, then the text with refused number literals rewritten. Each repair runs only
 * after the parser has reported the matching error, and the number repair works on whatever text
 * the UTF-8 step left. There, repairNumbers scans for tokens outside strings and numberFix judges
 * each one. The root returned belongs to the caller's parser, so parsing again with that parser
 * invalidates it.
 */
#include "core/services/xtream/xtream_json.h"

#include "core/util/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace oxlen::xtream {

namespace {

// Negative tokens are tried as signed and others as unsigned, so the range runs from
// -9223372036854775808 to 18446744073709551615. The whole token has to be consumed: "12-3" stops
// at the second sign and does not fit.
bool fitsInteger(std::string_view token) {
    const bool negative = !token.empty() && token.front() == '-';
    if (negative) {
        std::int64_t v = 0;
        auto r = std::from_chars(token.data(), token.data() + token.size(), v);
        return r.ec == std::errc() && r.ptr == token.data() + token.size();
    }
    std::uint64_t v = 0;
    auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    return r.ec == std::errc() && r.ptr == token.data() + token.size();
}

// Whether a number token that std::from_chars finds out of range lies beyond the largest double
// rather than below the smallest (which reads as 0): the decimal exponent of its first
// significant digit is positive, far from the limits on both sides.
bool overflows(std::string_view token) {
    if (!token.empty() && token.front() == '-') token.remove_prefix(1);
    const size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '+' || negative)) digits.remove_prefix(1);
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        // from_chars leaves `exponent` at 0 when the digits exceed 64 bits, which would make a
        // huge exponent look harmless. A quarter of the maximum leaves room for the negation and
        // the additions below.
        if (r.ec == std::errc::result_out_of_range) exponent = INT64_MAX / 4;
        if (negative) exponent = -exponent;
    }
    const size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const size_t firstWhole = whole.find_first_not_of('0');
    // The exponent of the first significant digit: 400 digits give 399 and 1e400 gives 0 + 400,
    // both too large, while 12e-400 gives 1 - 400, too small.
    if (firstWhole != std::string_view::npos) return std::int64_t(whole.size() - firstWhole - 1) + exponent > 0;
    if (point == std::string_view::npos) return false;
    const size_t firstFraction = mantissa.substr(point + 1).find_first_not_of('0');
    if (firstFraction == std::string_view::npos) return false;
    // Leading zeros of the fraction count against the exponent: 0.001e400 gives -3 + 400 = 397,
    // still too large.
    return -std::int64_t(firstFraction + 1) + exponent > 0;
}

// `none` leaves the token as it is, `widen` appends ".0" to it and `drop` puts null in its place.
enum class NumberFix { none, widen, drop };

// An integer beyond 64 bits reads as a real; a value beyond the range of a real (1e400, an
// integer of 400 digits) would fail the whole reply and reads as null instead.
NumberFix numberFix(std::string_view token, bool integral) {
    if (integral && fitsInteger(token)) return NumberFix::none;
    double value = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
    if (r.ptr != token.data() + token.size()) return NumberFix::none;  // no number: the reply is broken anyway
    // 1e-400 is out of range as well, but overflows tells it apart, so it is not turned into null.
    if ((r.ec == std::errc::result_out_of_range && overflows(token)) || (r.ec == std::errc() && std::isinf(value)))
        return NumberFix::drop;
    // 18446744073709551616 is one above the unsigned limit and is widened; 1.5 is a real already
    // and needs no change.
    return integral ? NumberFix::widen : NumberFix::none;
}

// Rewrites the number literals outside strings that the decoder refuses (see numberFix).
// Nothing when there is none.
std::optional<QByteArray> repairNumbers(const QByteArray& bytes) {
    QByteArray out;
    bool changed = false;
    // Everything before this offset has been written to `out` or replaced there; it moves only
    // when a token is fixed.
    qsizetype copied = 0;
    bool inString = false;
    const qsizetype n = bytes.size();
    const char* s = bytes.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = s[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose its digits to the number scan.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        qsizetype end = i;
        bool integral = true;
        // Takes the longest run of number characters, even a malformed one such as 1-2; numberFix
        // leaves such a run alone because from_chars does not consume all of it.
        while (end < n) {
            const char d = s[end];
            if (d == '.' || d == 'e' || d == 'E' || d == '+')
                integral = false;
            else if (d != '-' && (d < '0' || d > '9'))
                break;
            ++end;
        }
        const NumberFix fix = numberFix(std::string_view(s + i, static_cast<size_t>(end - i)), integral);
        if (fix == NumberFix::widen) {
            out.append(s + copied, end - copied);
            out.append(".0");
        } else if (fix == NumberFix::drop) {
            out.append(s + copied, i - copied);
            out.append("null");
        }
        if (fix != NumberFix::none) {
            copied = end;
            changed = true;
        }
        // The loop's own increment then resumes at `end`, whose character may be a quote that
        // opens a string. `end` is at least i + 1, so the scan moves forward.
        i = end - 1;
    }
    if (!changed) return std::nullopt;
    out.append(s + copied, n - copied);
    return out;
}

}  // namespace

std::optional<json::Element> decodeJson(simdjson::dom::parser& parser, const QByteArray& bytes) {
    auto result = json::parse(parser, bytes);
    if (result.error() == simdjson::SUCCESS) return result.value();
    QByteArray repaired = bytes;
    auto error = result.error();
    if (error == simdjson::UTF8_ERROR) {
        repaired = decodeUtf8Lenient(bytes).toUtf8();
        auto again = json::parse(parser, repaired);
        if (again.error() == simdjson::SUCCESS) return again.value();
        // Text with its UTF-8 mended can still hold a refused number, so the second parse decides
        // whether the number repair runs.
        error = again.error();
    }
    if (error == simdjson::NUMBER_ERROR) {
        if (auto numbers = repairNumbers(repaired)) {
            auto again = json::parse(parser, *numbers);
            if (again.error() == simdjson::SUCCESS) return again.value();
        }
    }
    return std::nullopt;
}

bool isBlank(const QByteArray& bytes) {
    for (char c : bytes)
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') return false;
    return true;
}

}  // namespace oxlen::xtream
