/*
 * Turns programme listings into selectable rows in two passes, so that the row for a programme not
 * yet over comes before those that have ended, whatever its place in the input. Both passes build
 * rows through optionFor, which differ only in the label. The same `now` decides what has ended,
 * how the day is worded and what window a row carries.
 */
#include "core/services/tv/tv_past_program_options.h"

#include "core/services/tv/tv_programs.h"
#include "l10n/app_localizations.h"

#include <QLocale>

namespace oxlen {

namespace {

// The abbreviated weekday, day and month in each language's own order.
QString shortDate(const AppLocalizations& l10n, const QDate& date) {
    switch (l10n.language()) {
        // The locale is chosen by the app's language, so day and month names do not follow the
        // system's settings.
        case AppLanguage::en: return QLocale(QLocale::English).toString(date, QStringLiteral("ddd, MMM d"));
        case AppLanguage::tr: return QLocale(QLocale::Turkish).toString(date, QStringLiteral("d MMM ddd"));
        case AppLanguage::de: return QLocale(QLocale::German).toString(date, QStringLiteral("ddd, d. MMM"));
    }
    return date.toString(Qt::ISODate);
}

TvTrackOption optionFor(const QString& label, const XtreamEpgListing& listing, const AppLocalizations& l10n,
                        const QDateTime& now, const std::function<void(const CatchupWindow&)>& onPick) {
    TvTrackOption option;
    option.label = label;
    option.subtitle = tvPastProgramWhen(l10n, listing.start, now);
    // The window is fixed when the row is built, not when it is picked.
    const CatchupWindow window = CatchupWindow::program(listing.end, now, listing.start, listing.title);
    // Copies of the callback and the window are held, so a row stays usable after the listings are
    // gone. With an empty callback, picking does nothing.
    option.onSelect = [onPick, window] {
        if (onPick) onPick(window);
    };
    return option;
}

}  // namespace

QString tvPastProgramWhen(const AppLocalizations& l10n, const QDateTime& start, const QDateTime& now) {
    const QDate today = now.toLocalTime().date();
    const QDate day = start.toLocalTime().date();
    // Counts local calendar days, not spans of 24 hours: a start at 23:50 is "yesterday" by 00:10.
    // A start on a later day gives a negative count and gets the date form.
    const qint64 days = day.daysTo(today);
    const QString clock = formatTvClock(start);
    if (days == 0) return l10n.catchupToday(clock);
    if (days == 1) return l10n.catchupYesterday(clock);
    return shortDate(l10n, day) + u' ' + clock;
}

QList<TvTrackOption> tvPastProgramOptions(const AppLocalizations& l10n, const QList<XtreamEpgListing>& listings,
                                          const QDateTime& now,
                                          const std::function<void(const CatchupWindow&)>& onPick) {
    QList<TvTrackOption> options;
    for (const XtreamEpgListing& listing : listings) {
        // A programme ending exactly now counts as ended, here and in the second pass, so no
        // listing appears twice.
        if (listing.end <= now) continue;
        options.append(optionFor(l10n.catchupWatchFromStart(listing.title), listing, l10n, now, onPick));
        // At most one row comes from this pass; further listings that have not ended get none.
        break;
    }
    for (const XtreamEpgListing& listing : listings)
        if (listing.end <= now) options.append(optionFor(listing.title, listing, l10n, now, onPick));
    return options;
}

}  // namespace oxlen
