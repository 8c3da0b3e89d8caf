#include "core/services/guide/xmltv_time.h"

namespace oxlen {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date; the day may run past the month's end.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Length of one white-space character at p (ASCII or the Unicode spaces of trim and "\s" in
// UTF-8), 0 when there is none. U+0085 is trimmed but is no "\s": `trimSet` says which is asked.
int whiteLength(const unsigned char* p, const unsigned char* end, bool trimSet) {
    if (p >= end) return 0;
    const unsigned char c = *p;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    if (c < 0xC2) return 0;
    if (c == 0xC2 && end - p >= 2 && ((trimSet && p[1] == 0x85) || p[1] == 0xA0)) return 2;
    if (end - p < 3) return 0;
    const unsigned cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if ((c & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    const bool white = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
                       cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
    return white ? 3 : 0;
}

// Reads two digits at p when both are there.
bool twoDigits(const unsigned char* p, const unsigned char* end, int& value) {
    if (end - p < 2 || !isDigit(p[0]) || !isDigit(p[1])) return false;
    value = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

}  // namespace

std::optional<std::int64_t> parseXmltvTimeUtf8(QByteArrayView text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (int n = whiteLength(p, end, true)) p += n;

    if (end - p < 4 || !isDigit(p[0]) || !isDigit(p[1]) || !isDigit(p[2]) || !isDigit(p[3])) return std::nullopt;
    const int year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    p += 4;
    // Month, day, hour, minute, second: each two digits, each optional, taken while present.
    int fields[5] = {1, 1, 0, 0, 0};
    for (int& field : fields) {
        if (!twoDigits(p, end, field)) break;
        p += 2;
    }
    const auto [month, day, hour, minute, second] = fields;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;

    while (int n = whiteLength(p, end, false)) p += n;
    std::int64_t offsetSeconds = 0;
    int offsetHours = 0, offsetMinutes = 0;
    if (p < end && (*p == '+' || *p == '-') && twoDigits(p + 1, end, offsetHours)) {
        const unsigned char* q = p + 3;
        if (q < end && *q == ':' && twoDigits(q + 1, end, offsetMinutes)) {
            offsetSeconds = offsetHours * 3600 + offsetMinutes * 60;
        } else if (twoDigits(q, end, offsetMinutes)) {
            offsetSeconds = offsetHours * 3600 + offsetMinutes * 60;
        }
        if (*p == '-') offsetSeconds = -offsetSeconds;
    }

    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), 1) + (day - 1);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return seconds * 1000;
}

std::optional<std::int64_t> parseXmltvTime(QStringView text) {
    return parseXmltvTimeUtf8(text.toUtf8());
}

}  // namespace oxlen
