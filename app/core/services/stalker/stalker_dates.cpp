/*
 * Turns an expiry value from a portal reply into a local date-time, or into nothing when no known
 * form fits. stalkerExpiryOf tries the reply's fields in order and hands each to parseStalkerDate,
 * which sends numbers to epochDate and text to parseStalkerDateText. Text is tidied first, then
 * tested as plain digits, ISO, dotted and English dates in that order, and the first of these
 * forms that matches decides the result. All routes check the year with inRange, so an absurd
 * value yields nothing rather than a far-off date.
 */
#include "core/services/stalker/stalker_dates.h"

#include "core/util/text_scan.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstring>

namespace oxlen {

namespace {

bool inRange(int year) {
    return year >= 2000 && year <= 2200;
}

// The local date-time of a wall-clock time, built from its fields: midnight plus elapsed seconds
// is off by the shift on a day the clocks change, and some days have no local midnight. A time the
// clocks skip reads as the same time before the change, that is later by the skipped length.
std::optional<QDateTime> localDateTime(QDate date, int secondsOfDay) {
    const QTime time = QTime::fromMSecsSinceStartOfDay(secondsOfDay * 1000);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime out(date, time);
    if (out.isValid()) return out;
    // Reached when the clocks skip this time. The offset in force a day earlier serves as the one
    // before the change: with clocks going from +1 to +2 hours at 02:00, 02:30 less one hour is
    // 01:30 UTC, which reads as 03:30 local.
    const QDateTime dayBefore(date.addDays(-1), time);
    if (!dayBefore.isValid()) return std::nullopt;
    const qint64 wall = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const QDateTime shifted = QDateTime::fromSecsSinceEpoch(wall - dayBefore.offsetFromUtc());
    if (!shifted.isValid()) return std::nullopt;
    return shifted;
}

// The parts as a calendar would overflow them (30 February is 2 March, 12:75 is 13:15); nothing
// unless the month and day stay the given ones.
std::optional<QDateTime> validDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    if (!inRange(year)) return std::nullopt;
    // Counting on from 1 January lets wrong parts show up as a changed month or day: 30 February
    // lands in March and month 13 lands in month 1, so both are refused below.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    if (!date.isValid() || date.month() != month || date.day() != day) return std::nullopt;
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    // An overflow within the day is kept (12:75 is 47700 seconds, 13:15), but one that reaches
    // midnight, such as 24:00, is refused, as it would belong to the next day.
    if (seconds >= 24 * 3600) return std::nullopt;
    return localDateTime(date, int(seconds));
}

std::optional<QDateTime> epochDate(qint64 seconds) {
    // Zero and negative values count as no date. The year is checked after the conversion to local
    // time, so at the very ends of the range the answer depends on the local zone.
    if (seconds <= 0 || seconds > 8'640'000'000'000LL) return std::nullopt;
    const QDateTime out = QDateTime::fromSecsSinceEpoch(seconds);
    if (!out.isValid() || !inRange(out.date().year())) return std::nullopt;
    return out;
}

constexpr std::array<const char*, 12> kMonths = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};

// A small lenient reader of the English date patterns: month names in any case and either
// length, white space optional between fields, the whole text consumed.
class EnglishDate {
public:
    explicit EnglishDate(QStringView text) : text_(text) {}

    // Walks the pattern and the text side by side. A space in the pattern demands nothing, since
    // spaces are skipped before each field; a character that is no field letter must match
    // exactly. The position is reset first, so one reader can try several patterns.
    std::optional<QDateTime> read(const char* pattern) {
        pos_ = 0;
        // -1 marks a field that was not read. For year, month and day that fails the pattern; a
        // missing hour or minute counts as 0. The -2 of readNumber means the pattern wanted digits
        // and found none.
        int year = -1, month = -1, day = -1, hour = -1, minute = -1;
        std::optional<bool> pm;
        for (const char* p = pattern; *p;) {
            skipSpace();
            if (*p == ' ') {
                ++p;
                continue;
            }
            if (std::strncmp(p, "MMMM", 4) == 0 || std::strncmp(p, "MMM", 3) == 0) {
                p += std::strncmp(p, "MMMM", 4) == 0 ? 4 : 3;
                month = readMonth();
                if (month < 0) return std::nullopt;
            } else if (*p == 'd') {
                ++p;
                day = readNumber(1, 2);
            } else if (*p == 'y') {
                ++p;
                year = readNumber(1, 6);
            } else if (*p == 'h') {
                ++p;
                hour = readNumber(1, 2);
                // A -2 passes this test and is caught at the end of the loop body.
                if (hour > 12) return std::nullopt;
            } else if (std::strncmp(p, "mm", 2) == 0) {
                p += 2;
                minute = readNumber(1, 2);
                if (minute > 59) return std::nullopt;
            } else if (*p == 'a') {
                ++p;
                pm = readMeridiem();
                if (!pm) return std::nullopt;
            } else {
                if (pos_ >= text_.size() || text_[pos_] != QLatin1Char(*p)) return std::nullopt;
                ++pos_;
                ++p;
            }
            if (day == -2 || year == -2 || hour == -2 || minute == -2) return std::nullopt;
        }
        skipSpace();
        // Text left over fails the pattern, so "MMMM d, y" cannot accept "April 5, 2031, 11:59 pm"
        // and lose its time.
        if (pos_ != text_.size() || year < 0 || month < 0 || day < 0) return std::nullopt;
        if (!inRange(year) || !QDate::isValid(year, month, day)) return std::nullopt;
        int h = 0;
        // Twelve counts as zero before the afternoon is added: 12 am gives 0, 12 pm gives 12 and
        // 11 pm gives 23.
        if (hour >= 0) h = (hour % 12) + (pm.value_or(false) ? 12 : 0);
        return localDateTime(QDate(year, month, day), h * 3600 + std::max(minute, 0) * 60);
    }

private:
    void skipSpace() {
        while (pos_ < text_.size() && text_[pos_] == u' ') ++pos_;
    }
    // -2 when no digits stand here.
    int readNumber(int minDigits, int maxDigits) {
        int value = 0;
        int digits = 0;
        while (pos_ < text_.size() && digits < maxDigits && isAsciiDigit(text_[pos_].unicode())) {
            value = value * 10 + (text_[pos_].unicode() - u'0');
            ++pos_;
            ++digits;
        }
        return digits < minDigits ? -2 : value;
    }
    // Takes the whole run of letters, which must be a full name or exactly its first three
    // letters: "apr" and "april" give 4, "sept" gives -1. The position moves only on a match.
    int readMonth() {
        qsizetype end = pos_;
        while (end < text_.size() && isAsciiAlpha(text_[end].unicode())) ++end;
        const QString word = text_.mid(pos_, end - pos_).toString().toLower();
        for (int i = 0; i < 12; ++i) {
            const QLatin1StringView name(kMonths[size_t(i)]);
            if (word == name || (word.size() == 3 && name.startsWith(word))) {
                pos_ = end;
                return i + 1;
            }
        }
        return -1;
    }
    std::optional<bool> readMeridiem() {
        const QStringView rest = text_.mid(pos_);
        if (rest.size() < 2) return std::nullopt;
        const QString word = rest.left(2).toString().toLower();
        if (word != QLatin1String("am") && word != QLatin1String("pm")) return std::nullopt;
        pos_ += 2;
        return word == QLatin1String("pm");
    }

    QStringView text_;
    qsizetype pos_ = 0;
};

}  // namespace

std::optional<QDateTime> parseStalkerDateText(const QString& raw, bool allowEpoch) {
    // White space as the stored data's original runtime matches it: ECMAScript's, no-break and wide
    // spaces included, U+0085 not.
    static const QString space = QStringLiteral(
        "[\\t-\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}]");
    static const QRegularExpression remark(space + QStringLiteral("*\\([^\\n]*\\)") + space + QStringLiteral("*\\z"));
    static const QRegularExpression digits(QStringLiteral("^\\d+\\z"));
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?)?"));
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})"));
    static const QRegularExpression spaces(space + QStringLiteral("+"));

    QString text = trimmedText(raw);
    // A closing remark in brackets goes together with the space around it, so "April 5, 2031 (30
    // days)" is read as the bare date.
    text.remove(remark);
    text = trimmedText(text);
    if (text.isEmpty() || text.startsWith(QLatin1String("0000"))) return std::nullopt;
    if (digits.match(text).hasMatch()) {
        // Exactly ten digits are required, so that a run such as 20310405 is not taken for
        // seconds. Digits of another length are not tried as any other form.
        if (allowEpoch && text.size() == 10) return epochDate(text.toLongLong());
        return std::nullopt;
    }
    // The pattern is not anchored at the end, so a fraction or a zone after the seconds is ignored
    // and the time is taken as local. A match with impossible parts returns nothing without trying
    // the later forms.
    if (const auto m = iso.match(text); m.hasMatch()) {
        auto part = [&](int i) { return m.captured(i).isEmpty() ? 0 : m.captured(i).toInt(); };
        return validDate(part(1), part(2), part(3), part(4), part(5), part(6));
    }
    if (const auto m = dotted.match(text); m.hasMatch()) {
        // The day comes first: 5.4.2031 is 5 April, at midnight.
        return validDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    }
    // The reader skips plain spaces only, so no-break and narrow ones must become plain before it
    // runs. It keeps a view of this string, which must not change while the reader is in use.
    text.replace(spaces, QStringLiteral(" "));
    EnglishDate reader(text);
    for (const char* pattern :
         {"MMMM d, y, h:mm a", "MMMM d, y h:mm a", "MMMM d, y", "MMM d, y, h:mm a", "MMM d, y", "d MMMM y"}) {
        if (auto date = reader.read(pattern)) return date;
    }
    return std::nullopt;
}

std::optional<QDateTime> parseStalkerDate(const std::optional<json::Element>& value, bool allowEpoch) {
    if (!value) return std::nullopt;
    switch (value->type()) {
        // A JSON number has no length rule, unlike digits in text: 950000000 is a date in 2000
        // here, but nothing when it comes as a string.
        case simdjson::dom::element_type::INT64: return allowEpoch ? epochDate(int64_t(*value)) : std::nullopt;
        case simdjson::dom::element_type::UINT64:
            return allowEpoch && uint64_t(*value) < uint64_t(INT64_MAX) ? epochDate(qint64(uint64_t(*value)))
                                                                        : std::nullopt;
        case simdjson::dom::element_type::DOUBLE: {
            const double number = double(*value);
            // The bound keeps the cast to a 64-bit integer defined. A fraction is dropped, so
            // 1900000000.7 reads as 1900000000.
            if (!allowEpoch || !std::isfinite(number) || std::fabs(number) > 9e15) return std::nullopt;
            return epochDate(qint64(std::trunc(number)));
        }
        case simdjson::dom::element_type::STRING:
            return parseStalkerDateText(json::toQString(std::string_view(*value)), allowEpoch);
        default: return std::nullopt;
    }
}

std::optional<QDateTime> stalkerExpiryOf(const StalkerJson& js) {
    const auto map = js.object();
    if (!map) return std::nullopt;
    for (const auto key : {"end_date", "exp_date", "expire_date", "expire_billing_date", "tariff_expired_date"}) {
        // A field that is missing or does not parse, such as a date of zeros, passes the turn to
        // the next.
        if (auto date = parseStalkerDate(json::field(*map, key))) return date;
    }
    // Epoch reading is off here, because a ten-digit phone number would otherwise come out as a
    // date.
    return parseStalkerDate(json::field(*map, "phone"), false);
}

}  // namespace oxlen
