/*
 * Turns numbers, dates, titles and stored names into display text, and reads stored durations back
 * into seconds. Sizes, percentages and playback rates are first rounded to whole numbers, then
 * written digit by digit with the separators that numberFormatOf picks for the locale. Built-in
 * Turkish names and groups are matched by exact text and replaced with labels of the catalog
 * passed in. Title cleaning is a chain of small scanners whose order matters. The functions keep
 * no state between calls, so a result depends only on the arguments and, for one formatRelative,
 * on the clock.
 */
#include "l10n/display_format.h"

#include "core/util/clock.h"
#include "core/util/numbers.h"
#include "core/util/text_scan.h"

#include <cmath>
#include <optional>

namespace oxlen {

namespace {

// The empty optional means "not built in"; displayGroupUpper relies on it to leave other groups in
// their own case.
std::optional<QString> builtInGroupLabel(const AppLocalizations& l10n, const QString& group) {
    if (group == u"Diğer") return l10n.defaultGroupOther();
    if (group == u"Yayın Listem") return l10n.defaultNameMyPlaylist();
    if (group == u"Yerel Playlist") return l10n.defaultNameLocalPlaylist();
    return std::nullopt;
}

// The number format of a locale name: the decimal comma and grouping dot in Turkish and German,
// the English form in every other language.
struct NumberFormat {
    QChar decimal;
    QChar group;
};

NumberFormat numberFormatOf(QStringView locale) {
    const QString code = localeLanguageCode(locale);
    if (code == u"tr" || code == u"de") return {u',', u'.'};
    return {u'.', u','};
}

QString groupedDigits(quint64 magnitude, QChar group) {
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three: 1234567
        // gets one with six left and one with three left. The test on i keeps 123456 from starting
        // with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += group;
        out += digits[i];
    }
    return out;
}

quint64 magnitudeOf(qint64 value) {
    // Negating in unsigned arithmetic also works for the lowest qint64, whose magnitude 2^63 has
    // no signed 64-bit form.
    return value < 0 ? quint64(0) - quint64(value) : quint64(value);
}

// `value / unit` rounded half away from zero to `decimals` (0 or 1) decimals, with grouping.
QString formatQuotient(qint64 value, qint64 unit, int decimals, const NumberFormat& format) {
    const quint64 magnitude = magnitudeOf(value);
    const quint64 scale = decimals == 0 ? 1 : 10;
    // Splitting off the whole part first keeps the products small. Adding half a unit before
    // dividing does the rounding, and a carry reaches the whole part: 2047 over 1024 with one
    // decimal is 10 + 21484 / 2048 = 20, written "2.0".
    const quint64 whole = magnitude / quint64(unit);
    const quint64 rest = magnitude % quint64(unit);
    // rest < unit <= 2^30, so the scaled rest cannot overflow.
    const quint64 scaled = whole * scale + (rest * scale * 2 + quint64(unit)) / (quint64(unit) * 2);
    QString out;
    // The sign is decided after rounding, so a small negative value that rounds to zero is not
    // written as "-0".
    if (value < 0 && scaled != 0) out += u'-';
    out += groupedDigits(scaled / scale, format.group);
    if (decimals > 0) {
        out += format.decimal;
        out += QChar(u'0' + int(scaled % scale));
    }
    return out;
}

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr qint64 kGiB = 1024 * kMiB;

// A real rounded half away from zero to an integer; 0 for NaN and for what no 64-bit integer holds.
qint64 roundedReal(double value) {
    return truncateToInt64(std::round(value)).value_or(0);
}

// Each part is trimmed on its own, so "1 : 30" reads as 90 seconds.
std::optional<qint64> durationPart(QStringView part) {
    return parseIntText(trimmedView(part));
}

}  // namespace

QString formatDurationShort(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 secs = seconds % 60;
    // Seconds always take two digits, minutes only when hours stand before them: 65 is "1:05",
    // 3605 is "1:00:05".
    const QString ss = QStringLiteral("%1").arg(secs, 2, 10, QChar(u'0'));
    if (hours == 0) return QString::number(minutes) + u':' + ss;
    return QString::number(hours) + u':' + QStringLiteral("%1").arg(minutes, 2, 10, QChar(u'0')) + u':' + ss;
}

qint64 parseDurationSeconds(QStringView text) {
    const QStringView t = trimmedView(text);
    if (t.isEmpty()) return 0;
    const QList<QStringView> parts = t.split(u':');
    if (parts.size() == 2 || parts.size() == 3) {
        // Each step multiplies the sum so far by 60 and adds the next part, which serves both
        // forms: "1:02:03" runs through 1, 62 and 3723.
        qint64 total = 0;
        for (const QStringView part : parts) {
            const std::optional<qint64> value = durationPart(part);
            if (!value) return 0;
            // A sum that no 64-bit integer holds is as unknown as one that does not parse.
            if (__builtin_mul_overflow(total, qint64(60), &total) || __builtin_add_overflow(total, *value, &total))
                return 0;
        }
        return total;
    }
    const std::optional<qint64> value = parseIntText(t);
    if (!value || *value < 0) return 0;
    // 99999 stays 99999 seconds, while 100000 is taken as milliseconds and gives 100.
    return *value < 100000 ? *value : *value / 1000;
}

QString formatRelative(const AppLocalizations& l10n, const QDateTime& moment, const QDateTime& now) {
    // An invalid date has no meaningful distance to the other, so it gets the neutral text.
    if (!moment.isValid() || !now.isValid()) return l10n.relativeJustNow();
    const qint64 differenceMs = moment.msecsTo(now);
    // Whole units rounded toward zero; milliseconds hold the same whole minutes as microseconds.
    const qint64 minutes = differenceMs / 60000;
    // Catches future moments as well as the first 59999 milliseconds.
    if (minutes <= 0) return l10n.relativeJustNow();
    if (minutes < 60) return l10n.relativeMinutesAgo(minutes);
    // Hours and days are divided from the milliseconds again and rounded down: 90 minutes is 1
    // hour, 47 hours is 1 day.
    const qint64 hours = differenceMs / 3600000;
    if (hours < 24) return l10n.relativeHoursAgo(hours);
    return l10n.relativeDaysAgo(differenceMs / 86400000);
}

QString formatRelative(const AppLocalizations& l10n, const QDateTime& moment, const Clock& clock) {
    return formatRelative(l10n, moment, clock.now());
}

QString formatBytes(qint64 bytes, QStringView locale) {
    // Negative counts end here too and are written as plain bytes. Other values have at most four
    // digits and go ungrouped.
    if (bytes < kKiB) return QString::number(bytes) + QStringLiteral(" B");
    const NumberFormat format = numberFormatOf(locale);
    // The unit is chosen from the exact count, before rounding. One byte below 1 MiB therefore
    // stays in kilobytes and rounds up to "1,024.0 KB" in English, not "1.0 MB".
    if (bytes < kMiB) return formatQuotient(bytes, kKiB, 1, format) + QStringLiteral(" KB");
    if (bytes >= kGiB) return formatQuotient(bytes, kGiB, 1, format) + QStringLiteral(" GB");
    return formatQuotient(bytes, kMiB, 1, format) + QStringLiteral(" MB");
}

QString formatStorage(qint64 bytes, QStringView locale) {
    // Rounds to the nearest kilobyte: 511 bytes give "0 KB", 512 give "1 KB".
    if (bytes < kMiB) return formatQuotient(bytes, kKiB, 0, numberFormatOf(locale)) + QStringLiteral(" KB");
    return formatBytes(bytes, locale);
}

QString formatPercent(QStringView locale, double fraction) {
    const qint64 percent = roundedReal(fraction * 100.0);
    const QString code = localeLanguageCode(locale);
    const NumberFormat format = numberFormatOf(locale);
    // The sign is kept apart from the digits because Turkish puts the percent sign between them:
    // -0.5 becomes "-%50".
    const QString sign = percent < 0 ? QStringLiteral("-") : QString();
    const QString digits = groupedDigits(magnitudeOf(percent), format.group);
    if (code == u"tr") return sign + u'%' + digits;
    if (code == u"de") return sign + digits + QChar(0x00A0) + u'%';
    return sign + digits + u'%';
}

QString formatPlaybackRate(QStringView locale, double rate) {
    // Working in hundredths makes the decimals plain digits: 1.25 is 125, so 1, then 2, then 5.
    // The first decimal is always written and the second only when not zero, so 150 gives "1.5"
    // and 100 gives "1.0".
    const qint64 hundredths = roundedReal(rate * 100.0);
    const quint64 magnitude = magnitudeOf(hundredths);
    QString out;
    if (hundredths < 0) out += u'-';
    out += QString::number(magnitude / 100);
    out += numberFormatOf(locale).decimal;
    out += QChar(u'0' + int(magnitude / 10 % 10));
    if (magnitude % 10 != 0) out += QChar(u'0' + int(magnitude % 10));
    return out;
}

QString upperBrand(const QString& text) {
    return text.toUpper();
}

namespace {

// Every "\s*\[[^\]]*\]" cut out: a bracketed tag with the white space just before it.
QString withoutBracketTags(const QString& text) {
    QString out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'[', pos);
        if (open < 0) break;
        // The first closing bracket ends the tag even when another opened inside: "[a[b]c]" leaves
        // "c]".
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0) break;  // no later tag can close either
        // The walk back over white space stops at pos, the end of the previous tag, so the copied
        // length cannot become negative.
        qsizetype start = open;
        while (start > pos && isEcmaSpace(text[start - 1].unicode())) --start;
        out += QStringView(text).mid(pos, start - pos);
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}

// Accepts 1900 to 2099.
bool isYearDigits(QStringView t) {
    return t.size() == 4 && ((t[0] == u'1' && t[1] == u'9') || (t[0] == u'2' && t[1] == u'0')) &&
           isAsciiDigit(t[2].unicode()) && isAsciiDigit(t[3].unicode());
}

// "\s*\((?:19|20)\d{2}\)\s*$" cut out once.
void removeYearSuffix(QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isEcmaSpace(text[end - 1].unicode())) --end;
    // "(1999)" takes six characters; the length test comes first because it guards the two index
    // reads after it.
    if (end < 6 || text[end - 1] != u')' || text[end - 6] != u'(' || !isYearDigits(QStringView(text).mid(end - 5, 4)))
        return;
    // A text that was only a year becomes empty here; desktopCleanTitle handles that case.
    qsizetype start = end - 6;
    while (start > 0 && isEcmaSpace(text[start - 1].unicode())) --start;
    text.truncate(start);
}

// Every run of two or more white-space characters ("\s{2,}") made one space.
QString withSingleSpaces(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isEcmaSpace(text[i].unicode())) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isEcmaSpace(text[end].unicode())) ++end;
        // A lone white-space character is copied as it is, so a single tab stays a tab.
        if (end - i >= 2)
            out += u' ';
        else
            out += text[i];
        i = end;
    }
    return out;
}

// What may be left dangling once a tag or year is gone; 0x2013 is the en dash.
bool isTrailingSeparator(char16_t c) {
    return isEcmaSpace(c) || c == u'-' || c == 0x2013 || c == u':' || c == u'|';
}

// Code points of a text; a lone surrogate counts as itself.
template <class Fn>
void forEachCodePoint(QStringView text, Fn&& fn) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A valid pair is passed on as one code point, and its second half is then skipped so that
        // it is not counted again.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            fn(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else {
            fn(char32_t(c));
        }
    }
}

// HSL to an opaque colour by the usual formula, each channel rounded to the nearest of 0..255.
QColor colorFromHsl(double hue, double saturation, double lightness) {
    // Chroma is the distance between the strongest and the weakest channel, and match lifts all
    // three to the wanted lightness. Saturation 0.28 at lightness 0.20 gives chroma 0.112 and
    // match 0.144, so hue 0 becomes 65, 37, 37.
    const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    const double secondary = chroma * (1.0 - std::abs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double match = lightness - chroma / 2.0;
    double red = 0, green = 0, blue = 0;
    // Each sixth of the colour circle has its own strongest and middle channel. Hue must lie in 0
    // to below 360; the default branch takes the last sixth, from 300.
    switch (int(hue / 60.0)) {
        case 0:
            red = chroma;
            green = secondary;
            break;
        case 1:
            red = secondary;
            green = chroma;
            break;
        case 2:
            green = chroma;
            blue = secondary;
            break;
        case 3:
            green = secondary;
            blue = chroma;
            break;
        case 4:
            red = secondary;
            blue = chroma;
            break;
        default:
            red = chroma;
            blue = secondary;
            break;
    }
    auto channel = [match](double v) { return int(std::lround((v + match) * 255.0)); };
    return QColor(channel(red), channel(green), channel(blue));
}

}  // namespace

QString desktopCleanTitle(const QString& title) {
    // Tags go first so that a year in front of one becomes the ending: "Dune (2021) [HD]" turns
    // into "Dune (2021)", then "Dune". Separators go after the year, since "Dune - (2021)" leaves
    // "Dune -".
    QString t = withoutBracketTags(title);
    removeYearSuffix(t);
    t = withSingleSpaces(t);
    qsizetype end = t.size();
    while (end > 0 && isTrailingSeparator(t[end - 1].unicode())) --end;
    t.truncate(end);
    // Removing a leading tag can leave a space in front, as in "[TR] Dune".
    t = trimmedText(t);
    if (t.isEmpty()) return trimmedText(title);
    return t;
}

QString desktopInitial(const QString& title) {
    const QStringView t = trimmedView(title);
    if (t.isEmpty()) return QStringLiteral("?");
    // Taking one unit of a surrogate pair would leave half a character.
    const bool pair = t.size() > 1 && t[0].isHighSurrogate() && t[1].isLowSurrogate();
    return t.left(pair ? 2 : 1).toString().toUpper();
}

DesktopTone desktopToneFor(QStringView text) {
    qint64 hash = 0;
    // The mask keeps the hash within 31 bits, so the next multiplication cannot overflow and the
    // hue is never negative. "AB" gives 65 * 31 + 66 = 2081, hence hue 281.
    forEachCodePoint(text, [&hash](char32_t c) { hash = (hash * 31 + qint64(c)) & 0x7FFFFFFF; });
    const double hue = double(hash % 360);
    // The dark colour sits 24 degrees further round the circle, wrapping at 360: hue 350 pairs
    // with 14.
    return {colorFromHsl(hue, 0.28, 0.20), colorFromHsl(std::fmod(hue + 24.0, 360.0), 0.30, 0.11)};
}

bool isBuiltInDefaultName(const QString& name) {
    // Every built-in name starts with "İ" or "Y".
    if (name.isEmpty() || (name[0] != QChar(0x130) && name[0] != u'Y')) return false;
    // Must list the same names as displayName, or the two disagree on what is built in.
    return name == u"İsimsiz" || name == u"İsimsiz kanal" || name == u"Yayın Listem" || name == u"Yerel Playlist";
}

bool isBuiltInDefaultGroup(const QString& group) {
    // A group added to builtInGroupLabel needs its first letter here as well as its full text
    // below.
    if (group.isEmpty() || (group[0] != u'D' && group[0] != u'Y')) return false;
    return group == u"Diğer" || group == u"Yayın Listem" || group == u"Yerel Playlist";
}

QString displayName(const AppLocalizations& l10n, const QString& name) {
    if (name == u"İsimsiz") return l10n.defaultNameUnnamed();
    if (name == u"İsimsiz kanal") return l10n.defaultNameUnnamedChannel();
    if (name == u"Yayın Listem") return l10n.defaultNameMyPlaylist();
    if (name == u"Yerel Playlist") return l10n.defaultNameLocalPlaylist();
    return name;
}

QString displayGroup(const AppLocalizations& l10n, const QString& group) {
    if (auto label = builtInGroupLabel(l10n, group)) return *label;
    return group;
}

QString displayGroupUpper(const AppLocalizations& l10n, const QString& group, QStringView locale) {
    if (auto label = builtInGroupLabel(l10n, group)) return upperForLocale(*label, locale);
    return group;
}

QString displaySeason(const AppLocalizations& l10n, const QString& label) {
    const QStringView t = trimmedView(label);
    // "^Sezon (\d+)$" without regard to case, ASCII digits only.
    if (t.size() < 7 || t.left(5).compare(u"sezon", Qt::CaseInsensitive) != 0 || t[5] != u' ') return label;
    for (const QChar c : t.left(5))
        if (c.unicode() >= 0x80) return label;  // only ASCII letters match ASCII letters here
    const QStringView digits = t.mid(6);
    for (const QChar c : digits)
        if (c < u'0' || c > u'9') return label;
    // The digits stay text, so "Sezon 03" keeps its zero and a long number cannot overflow.
    return l10n.displaySeasonLabel(digits.toString());
}

QString upperForLocale(const QString& text, QStringView locale) {
    const QString code = localeLanguageCode(locale);
    if (code == u"tr" || code == u"az") {
        QString dotted = text;
        // Has to come before toUpper, which would turn "i" into a dotless "I": "dizi" becomes
        // "DİZİ".
        dotted.replace(u'i', QChar(0x0130));
        return dotted.toUpper();
    }
    return text.toUpper();
}

}  // namespace oxlen
