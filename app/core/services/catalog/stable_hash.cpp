/*
 * Hashes text to values that depend on nothing but its content. stableHash64Value turns UTF-16
 * into UTF-8 bytes on the fly and feeds them to mix, and the two text forms print that one value
 * in different ways. legacyStringHash is separate and runs over the UTF-16 units. Ids and cache
 * keys rest on the exact arithmetic, so changing it changes them.
 */
#include "core/services/catalog/stable_hash.h"

namespace oxlen {

namespace {
constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

// The xor must come before the multiply, which wraps modulo 2^64; the other order gives a
// different hash.
inline void mix(std::uint64_t& h, std::uint32_t byte) {
    h ^= byte;
    h *= kPrime;
}

QString hex16(std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    QString out(16, u'0');
    for (int i = 15; i >= 0; --i) {
        out[i] = QLatin1Char(digits[value & 0xf]);
        value >>= 4;
    }
    return out;
}
}  // namespace

std::uint64_t stableHash64Value(QStringView text) {
    std::uint64_t h = kOffsetBasis;
    const qsizetype n = text.size();
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        std::uint32_t cp = s[i];
        if (cp < 0x80) {
            mix(h, cp);
            continue;
        }
        // A valid pair becomes one code point: D83D DE00 gives 0x1F600, mixed as F0 9F 98 80.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            mix(h, 0xC0 | (cp >> 6));
            mix(h, 0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            mix(h, 0xE0 | (cp >> 12));
            mix(h, 0x80 | ((cp >> 6) & 0x3F));
            mix(h, 0x80 | (cp & 0x3F));
        } else {
            mix(h, 0xF0 | (cp >> 18));
            mix(h, 0x80 | ((cp >> 12) & 0x3F));
            mix(h, 0x80 | ((cp >> 6) & 0x3F));
            mix(h, 0x80 | (cp & 0x3F));
        }
    }
    return h;
}

QString stableHash64(QStringView text) {
    return hex16(stableHash64Value(text));
}

QString legacySignedStableHash64(QStringView text) {
    const std::uint64_t h = stableHash64Value(text);
    const bool negative = (h >> 63) != 0;
    // Magnitude of the two's-complement value; for the most negative value it is 2^63.
    const std::uint64_t magnitude = negative ? (~h + 1) : h;
    QString digits = QString::number(magnitude, 16);
    if (negative) digits.prepend(u'-');
    // The padding goes in front of the sign: a value with all bits set has magnitude 1 and gives
    // fourteen zeros, then "-1". A 16-digit magnitude with a sign stays at 17 characters.
    return digits.rightJustified(16, u'0');
}

int legacyStringHash(QStringView text) {
    std::uint32_t h = 0;
    for (QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3fffffff;
    return h == 0 ? 1 : static_cast<int>(h);
}

}  // namespace oxlen
