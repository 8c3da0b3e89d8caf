#pragma once

// The sentence of a diagnosed playback failure; `unknown` keeps the category's message.

#include "core/services/playback/playback_diagnoser.h"
#include "core/services/playback/playback_failure.h"

#include <QDateTime>
#include <QString>

namespace oxlen {

class AppLocalizations;

QString playbackDiagnosisMessage(const PlaybackDiagnosis& diagnosis, PlaybackErrorCategory category,
                                 const AppLocalizations& l10n);

// The day of `moment` (in local time) in the language's long form: year, full month name, day.
// Empty for an invalid moment.
QString playbackExpiryDate(const QDateTime& moment, const AppLocalizations& l10n);

}  // namespace oxlen
