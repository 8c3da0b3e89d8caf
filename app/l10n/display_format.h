#pragma once

#include "l10n/app_localizations.h"

#include <QColor>
#include <QDateTime>
#include <QString>

namespace oxlen {

class Clock;

// "m:ss" below an hour, "h:mm:ss" from one hour on (0:59, 1:00:00, 100:00:00); the same in every
// language. A negative count reads as 0.
QString formatDurationShort(qint64 seconds);

// Whole seconds of a duration stored as text: "m:ss" or "h:mm:ss" (parts not range-checked,
// optional signs), else one integer taken as seconds below 100000 and as milliseconds from there
// on. 0 for anything else (callers read 0 as unknown).
qint64 parseDurationSeconds(QStringView text);

// "just now", "<n> min ago", "<n> hr ago" or "<n> days ago" (in the language of `l10n`) for a
// past `moment` as seen at `now`; a moment in the future is "just now".
QString formatRelative(const AppLocalizations& l10n, const QDateTime& moment, const QDateTime& now);
QString formatRelative(const AppLocalizations& l10n, const QDateTime& moment, const Clock& clock);

// "1023 B", "1.5 KB", "1,024.0 MB", "2.0 GB": binary units, one decimal in the number format of
// `locale` ("tr", "en", "de"; the decimal comma in Turkish and German).
QString formatBytes(qint64 bytes, QStringView locale);

// Sizes of storage rows: whole kilobytes below 1 MiB ("0 KB", "1.024 KB"), else formatBytes.
QString formatStorage(qint64 bytes, QStringView locale);

// Whole percent of a fraction, rounded: 0.5 is "50%" in English, "%50" in Turkish and "50 %" in
// German (with a no-break space before the sign).
QString formatPercent(QStringView locale, double fraction);

// A playback rate with one or two decimals and no grouping ("1.0", "1.25"; "1,25" in Turkish and
// German); the caller appends the "x".
QString formatPlaybackRate(QStringView locale, double rate);

// Upper case by the plain Unicode mapping, whatever the language (brand titles).
QString upperBrand(const QString& text);

// A title without its bracketed tags, a year in parentheses at its end, doubled white space and
// trailing separators; the trimmed title when nothing would be left.
QString desktopCleanTitle(const QString& title);

// The monogram letter of a title: its first code point upper-cased, "?" for a blank title.
QString desktopInitial(const QString& title);

// The two colours of a monogram tile, picked by a hash of the text.
struct DesktopTone {
    QColor light;
    QColor dark;
};
DesktopTone desktopToneFor(QStringView text);

// The label of a built-in default name stored in data ("İsimsiz", "İsimsiz kanal", "Yayın Listem",
// "Yerel Playlist": exact, case-sensitive) in the interface language; any other name unchanged.
QString displayName(const AppLocalizations& l10n, const QString& name);

// True for the stored names that displayName translates; cheap, for hot loops.
bool isBuiltInDefaultName(const QString& name);

// The label of a built-in default group ("Diğer", "Yayın Listem", "Yerel Playlist"); any other
// group unchanged.
QString displayGroup(const AppLocalizations& l10n, const QString& group);

// True for the stored groups that displayGroup translates.
bool isBuiltInDefaultGroup(const QString& group);

// A built-in group's label upper-cased for `locale`; any other group unchanged (not upper-cased).
QString displayGroupUpper(const AppLocalizations& l10n, const QString& group, QStringView locale);

// "Sezon <digits>" (trimmed, any case) in the interface language, digits as written; any other
// label as given.
QString displaySeason(const AppLocalizations& l10n, const QString& label);

// Upper case for a locale: Turkish and Azerbaijani first turn "i" into "İ".
QString upperForLocale(const QString& text, QStringView locale);

}  // namespace oxlen
