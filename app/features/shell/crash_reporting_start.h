#pragma once

// The start of the crash-report hook ahead of the application: the application runs once the
// hook's start has ended or after at most 3 s, whichever comes first, and a start that throws or
// fails never stops it. UI thread only.

#include <QFuture>

#include <chrono>
#include <functional>

class QObject;

namespace oxlen {

class Timers;

inline constexpr std::chrono::milliseconds kCrashReportingStartLimit{3000};

// Calls `start`, then `run` exactly once: at once when `start` throws or has already ended, else
// when its result comes in or the limit has passed (its failure and the time-out are ignored).
// Nothing runs once `context` has gone.
void startCrashReportingThenRun(std::function<void()> run, const std::function<QFuture<void>()>& start, Timers& timers,
                                QObject* context);

}  // namespace oxlen
