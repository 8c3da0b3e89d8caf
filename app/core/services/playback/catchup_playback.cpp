/*
 * Derives archive windows from instants and turns windows into follow-ups, end decisions and
 * texts. A window starts from a programme or a rewind amount; once it has played out, the
 * completion rule says whether to act, and the continuation rule gives the stretch from its end up
 * to now, or nothing. The rewind mark and the ongoing flag of a window decide whether it can be
 * continued, so both must survive copying. The current time comes in as a parameter and no state
 * is kept between calls.
 */
#include "core/services/playback/catchup_playback.h"

#include "l10n/app_localizations.h"
#include "l10n/display_format.h"

#include <QStringList>

#include <limits>

namespace oxlen {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kShortestWindow = std::chrono::minutes(1);

}  // namespace

CatchupWindow CatchupWindow::program(const QDateTime& end, const QDateTime& now, const QDateTime& start,
                                     std::optional<QString> title) {
    CatchupWindow window;
    window.start = start;
    // An end equal to now counts as over, so the whole programme is taken and the window cannot be
    // continued.
    window.ongoing = end > now;
    const milliseconds length(start.msecsTo(window.ongoing ? now : end));
    // A programme that began 20 s ago gives 20 000 ms, raised to 60 000, so end() then lies 40 s
    // ahead of now. A start after the end gives a negative length and also becomes one minute.
    window.duration = length >= kShortestWindow ? length : kShortestWindow;
    window.title = std::move(title);
    return window;
}

CatchupWindow CatchupWindow::rewind(milliseconds duration, const QDateTime& now) {
    CatchupWindow window;
    window.start = now.addMSecs(-duration.count());
    window.duration = duration;
    // This mark lets catchupContinuation() go on after the window, since ongoing stays false here.
    window.behind = duration;
    return window;
}

QList<milliseconds> catchupRewindOptions(milliseconds archive) {
    QList<milliseconds> steps;
    for (const milliseconds step : kCatchupRewindSteps)
        if (step <= archive) steps.append(step);
    return steps;
}

QList<milliseconds> catchupRewindOptionsForDays(qint64 archiveDays) {
    if (archiveDays <= 0) return {};
    // Days have no upper bound as stored: clamp before turning them into milliseconds.
    constexpr qint64 dayMs = 24LL * 3600 * 1000;
    // The quotient is 106 751 991 167 days; more would overflow the 64-bit product below.
    const qint64 days = std::min<qint64>(archiveDays, std::numeric_limits<qint64>::max() / dayMs);
    return catchupRewindOptions(milliseconds(days * dayMs));
}

std::optional<CatchupWindow> catchupContinuation(const std::optional<CatchupWindow>& window, const QDateTime& now) {
    if (!window || (!window->behind && !window->ongoing)) return std::nullopt;
    const QDateTime end = window->end();
    // A 30 min rewind watched at normal speed ends 30 min behind now, so the next window is 30 min
    // long. Exactly 120 s left still means back to live.
    const milliseconds rest(end.msecsTo(now));
    if (rest <= kCatchupLiveEdge) return std::nullopt;
    CatchupWindow next;
    next.start = end;
    next.duration = rest;
    next.behind = window->behind;
    next.title = window->title;
    // A programme's window has no rewind mark, so without this flag the chain would stop after one
    // continuation.
    next.ongoing = true;
    return next;
}

CatchupEnd catchupOnCompleted(const std::optional<CatchupWindow>& window, bool inPip, bool completed) {
    if (!window || !completed) return CatchupEnd::ignore;
    return inPip ? CatchupEnd::afterPip : CatchupEnd::returnLive;
}

bool catchupSeekable(const MediaItem& item, const std::optional<CatchupWindow>& window) {
    return item.kind() != MediaKind::live || window.has_value();
}

std::chrono::microseconds playerTimelineDuration(std::chrono::microseconds engine,
                                                 const std::optional<CatchupWindow>& window) {
    if (engine < std::chrono::microseconds(1) && window)
        return std::chrono::duration_cast<std::chrono::microseconds>(window->duration);
    return engine;
}

QString catchupStepLabel(const AppLocalizations& l10n, milliseconds step) {
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(step).count();
    // 120 min reads as 2 hours, while 90 min stays in minutes because it is no whole number of
    // hours.
    if (minutes >= 60 && minutes % 60 == 0) return l10n.catchupStepHours(QString::number(minutes / 60));
    return l10n.catchupStepMinutes(QString::number(minutes));
}

QString catchupBehindLabel(const AppLocalizations& l10n, const CatchupWindow& window) {
    if (!window.behind) return l10n.catchupFromArchive();
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(*window.behind).count();
    if (minutes > 59 && minutes % 60 == 0) return l10n.catchupBehindHours(QString::number(minutes / 60));
    return l10n.catchupBehindMinutes(QString::number(minutes));
}

QString playerSubtitleFor(const AppLocalizations& l10n, const MediaItem& item,
                          const std::optional<CatchupWindow>& window) {
    QStringList parts;
    if (item.kind() == MediaKind::live) parts << (window ? catchupBehindLabel(l10n, *window) : l10n.badgeLive());
    const QString year = item.year();
    if (!year.isEmpty()) parts << year;
    const QString group = item.group().trimmed();
    // "Diğer" is the stored name of the catch-all group: it says nothing here.
    if (!group.isEmpty() && group != QStringLiteral("Diğer")) parts << displaySeason(l10n, displayGroup(l10n, group));
    return parts.join(QStringLiteral(" · "));
}

}  // namespace oxlen
