#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace oxlen {

// Real-to-integer conversions that never hit undefined behaviour: NaN, infinity and values
// outside the target range give nothing.
inline std::optional<std::int64_t> truncateToInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

inline std::optional<int> truncateToInt(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double t = std::trunc(value);
    if (t > std::numeric_limits<int>::max() || t < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(t);
}

inline std::optional<int> narrowToInt(std::int64_t value) {
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(value);
}

// Shortest round-trip text of a real in the usual form of the stored data: an integral real keeps
// ".0" ("2.0"), large and tiny magnitudes use exponents ("1e+21", "1e-7"), and the non-finite
// values are "NaN", "Infinity" and "-Infinity".
QString realToText(double value);

// Integer parse of a trimmed text: optional sign, decimal digits or a "0x" hexadecimal form.
// Nothing when it does not parse or does not fit in 64 bits.
std::optional<std::int64_t> parseIntText(QStringView text);

// Real parse of a trimmed text (decimal, exponent, "NaN", "Infinity" forms accepted).
std::optional<double> parseRealText(QStringView text);

}  // namespace oxlen
