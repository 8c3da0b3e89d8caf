#pragma once

// Time on the live screen: the running and the next programme, the clock text, the elapsed part of
// a programme, the half-hour guide window and the delay of the minute tick.

#include "core/services/guide/tv_guide.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace oxlen {

// The first programme with start <= t < end.
std::optional<TvProgram> tvProgramAt(const TvPrograms* programs, const QDateTime& t);
// The first programme that starts after t.
std::optional<TvProgram> tvProgramAfter(const TvPrograms* programs, const QDateTime& t);

// "HH:mm" of t in local time.
QString formatTvClock(const QDateTime& t);

// The elapsed part of the programme at `now`, 0..1, counted in whole seconds; 0 for a programme
// shorter than a second.
double tvProgramProgress(const TvProgram& program, const QDateTime& now);

// The local start of the half hour that holds t (minute 0 or 30, seconds dropped).
QDateTime tvGuideWindowStart(const QDateTime& t);
inline constexpr int kTvGuideWindowSeconds = 7200;

// Milliseconds from nowMs to the next whole minute of epoch time, 1..60,000. UTC offsets are
// whole minutes, so this is the next local minute too, also on the nights the clocks change.
int msToNextMinute(std::int64_t nowMs);

}  // namespace oxlen
