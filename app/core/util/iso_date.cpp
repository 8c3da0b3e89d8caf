/*
 * Converts between date-times and ISO text. Writing puts times with a zone into UTC with a final Z
 * and leaves local times bare, which is the mark reading uses to tell them apart. Reading matches
 * one pattern, checks the calendar and clock ranges, then applies any offset.
 */
#include "core/util/iso_date.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace oxlen {

QString toIsoText(const QDateTime& time) {
    if (!time.isValid()) return {};
    if (time.timeSpec() == Qt::UTC || time.timeSpec() == Qt::OffsetFromUTC || time.timeSpec() == Qt::TimeZone) {
        if (time.timeSpec() == Qt::UTC) return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
        return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
    }
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseIsoDate(QStringView text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ Tt](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = re.match(text.trimmed().toString());
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int year = m.captured(1).toInt(&ok);
    if (!ok) return std::nullopt;
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.capturedLength(4) ? m.captured(4).toInt() : 0;
    const int minute = m.capturedLength(5) ? m.captured(5).toInt() : 0;
    const int second = m.capturedLength(6) ? m.captured(6).toInt() : 0;
    int millis = 0;
    if (m.capturedLength(7)) {
        // Digits past the third are cut, not rounded, and short fractions are padded: ".5" becomes
        // 500 and ".1239" becomes 123.
        QString frac = m.captured(7).left(3);
        while (frac.size() < 3) frac.append(u'0');
        millis = frac.toInt();
    }
    const QDate date(year, month, day);
    // 24:00:00 is not accepted: an hour must lie in 0..23.
    const QTime clock(hour, minute, second, millis);
    if (!date.isValid() || !clock.isValid()) return std::nullopt;
    // Group 8 holds the whole zone suffix, so a date alone or a time without one is read as local.
    if (!m.capturedLength(8)) return QDateTime(date, clock, Qt::LocalTime);
    QDateTime utc(date, clock, Qt::UTC);
    if (m.capturedLength(9)) {
        const int sign = m.captured(9) == u'-' ? -1 : 1;
        const int offH = m.captured(10).toInt();
        const int offM = m.capturedLength(11) ? m.captured(11).toInt() : 0;
        // A positive offset is ahead of UTC, so it is subtracted: 12:30+02:00 takes off 7200
        // seconds and gives 10:30 UTC.
        utc = utc.addSecs(-sign * (offH * 3600 + offM * 60));
    }
    return utc;
}

}  // namespace oxlen
