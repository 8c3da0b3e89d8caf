#pragma once

#include "l10n/app_localizations.h"

#include <QString>

namespace oxlen {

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
