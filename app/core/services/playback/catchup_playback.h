#pragma once

// Catch-up windows of a live channel's archive: a stretch of its past given by a start and a
// length, made from a rewind step, a past programme or the programme running now; what follows a
// window that played to its end; and the texts that name a window. Pure functions, any thread.

#include "core/models/media.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace oxlen {

class AppLocalizations;

struct CatchupWindow {
    QDateTime start;
    std::chrono::milliseconds duration{0};
    // The rewind amount of a window made by rewinding (continuations keep it); none for programmes.
    std::optional<std::chrono::milliseconds> behind;
    std::optional<QString> title;
    // The programme (or the live stream) goes on after the window's end.
    bool ongoing = false;

    bool operator==(const CatchupWindow&) const = default;

    QDateTime end() const { return start.addMSecs(duration.count()); }

    // The window of a guide programme: up to now while it runs, else the whole programme; never
    // shorter than a minute.
    static CatchupWindow program(const QDateTime& end, const QDateTime& now, const QDateTime& start,
                                 std::optional<QString> title);
    // The window that starts `duration` before now.
    static CatchupWindow rewind(std::chrono::milliseconds duration, const QDateTime& now);
};

// What follows a window that ended.
enum class CatchupEnd { ignore, returnLive, afterPip };

inline constexpr std::chrono::milliseconds kCatchupRewindSteps[] = {std::chrono::minutes(5), std::chrono::minutes(15),
                                                                    std::chrono::minutes(30), std::chrono::hours(1),
                                                                    std::chrono::hours(2)};
// A window ending closer to the live edge than this goes back to live.
inline constexpr std::chrono::seconds kCatchupLiveEdge{120};

// The rewind steps, in order, not longer than the archive.
QList<std::chrono::milliseconds> catchupRewindOptions(std::chrono::milliseconds archive);
// The steps offered for a channel keeping `archiveDays` of archive (none for 0 or less).
QList<std::chrono::milliseconds> catchupRewindOptionsForDays(qint64 archiveDays);

// The next window up to now, when more than two minutes of the channel are still behind the live
// edge; none without a window, or after a programme that had already ended.
std::optional<CatchupWindow> catchupContinuation(const std::optional<CatchupWindow>& window, const QDateTime& now);
CatchupEnd catchupOnCompleted(const std::optional<CatchupWindow>& window, bool inPip, bool completed);

// A live item without a window cannot seek; archive windows, films and episodes can.
bool catchupSeekable(const MediaItem& item, const std::optional<CatchupWindow>& window);
// The window's length while the engine tells no duration of its own.
std::chrono::microseconds playerTimelineDuration(std::chrono::microseconds engine,
                                                 const std::optional<CatchupWindow>& window);

// "5 min back", "1 h back".
QString catchupStepLabel(const AppLocalizations& l10n, std::chrono::milliseconds step);
// "30 min behind", "2 h behind", or "From archive" for a programme's window.
QString catchupBehindLabel(const AppLocalizations& l10n, const CatchupWindow& window);
// The player's subtitle line: "LIVE" or the window's label for a channel, the year, the group.
QString playerSubtitleFor(const AppLocalizations& l10n, const MediaItem& item,
                          const std::optional<CatchupWindow>& window);

}  // namespace oxlen
