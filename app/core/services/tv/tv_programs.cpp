/*
 * Answers time questions for the live screen. The programme searches return the first match in
 * list order, so the next programme is the nearest one only if the list is sorted by start.
 */
#include "core/services/tv/tv_programs.h"

#include <algorithm>

namespace oxlen {

std::optional<TvProgram> tvProgramAt(const TvPrograms* programs, const QDateTime& t) {
    if (!programs) return std::nullopt;
    for (const auto& p : *programs)
        if (p.start <= t && t < p.end) return p;
    return std::nullopt;
}

std::optional<TvProgram> tvProgramAfter(const TvPrograms* programs, const QDateTime& t) {
    if (!programs) return std::nullopt;
    for (const auto& p : *programs)
        if (p.start > t) return p;
    return std::nullopt;
}

QString formatTvClock(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("HH:mm"));
}

double tvProgramProgress(const TvProgram& program, const QDateTime& now) {
    const qint64 duration = program.start.secsTo(program.end);
    if (duration < 1) return 0;
    const qint64 elapsed = program.start.secsTo(now);
    // 30 minutes into 120 gives 0.25; times outside the programme are held at 0 or 1.
    return std::clamp(double(elapsed) / double(duration), 0.0, 1.0);
}

QDateTime tvGuideWindowStart(const QDateTime& t) {
    const QDateTime local = t.toLocalTime();
    const QTime time = local.time();
    return QDateTime(local.date(), QTime(time.hour(), time.minute() >= 30 ? 30 : 0));
}

int msToNextMinute(std::int64_t nowMs) {
    constexpr std::int64_t minute = 60000;
    // The second modulo brings negative times into range: -1 gives 59999, so 1 ms remains.
    const std::int64_t into = ((nowMs % minute) + minute) % minute;
    return int(minute - into);
}

}  // namespace oxlen
