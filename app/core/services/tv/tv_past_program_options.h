#pragma once

// The rows of a channel's past-programme list: the programme running now from its start first,
// then every programme that has ended, each with its day and start time.

#include "core/services/playback/catchup_playback.h"
#include "core/services/tv/tv_track_option.h"
#include "core/services/xtream/xtream_epg_listing.h"

#include <QDateTime>
#include <QList>

#include <functional>

namespace oxlen {

class AppLocalizations;

// "Today 20:00", "Yesterday 20:00", else the locale's short weekday, day and month before the time.
QString tvPastProgramWhen(const AppLocalizations& l10n, const QDateTime& start, const QDateTime& now);

// `listings` in the order given (newest first); `onPick` gets the chosen programme's window.
QList<TvTrackOption> tvPastProgramOptions(const AppLocalizations& l10n, const QList<XtreamEpgListing>& listings,
                                          const QDateTime& now,
                                          const std::function<void(const CatchupWindow&)>& onPick);

}  // namespace oxlen
