#pragma once

#include <QString>

#include <cstdint>

namespace oxlen {

// 64-bit FNV-1a over the UTF-8 bytes of the text (unpaired surrogates as U+FFFD).
std::uint64_t stableHash64Value(QStringView text);
// The same value as 16 lower-case hexadecimal digits: ids, cache keys and file names.
QString stableHash64(QStringView text);
// The same value read as signed and written with a "-" sign, zero-padded to 16 characters
// (the artwork cache's keys of older versions).
QString legacySignedStableHash64(QStringView text);
// The one-at-a-time string hash of older ids: 1 .. 2^30 - 1.
int legacyStringHash(QStringView text);

}  // namespace oxlen
