#pragma once

// What one episode row of the desktop series page shows of its watch state: the progress bar,
// the time left or the duration, and the row's accessibility label.

#include "l10n/app_localizations.h"

#include <QString>

#include <optional>

namespace oxlen {

struct EpisodeRowInput {
    int number = 0;
    QString title;
    QString duration;  // the item's text, as stored
    bool watched = false;
    qint64 positionMs = 0;  // the stored resume position; 0 when none
    bool resumeTarget = false;
};

struct EpisodeRowTexts {
    bool watched = false;
    std::optional<double> progress;  // none: no bar
    QString leftText;                // "<m> min left", only while in progress with a duration
    QString sideText;                // the left text, else the duration text
    QString accessibleLabel;
};

// A watched mark wins over a stored position.
EpisodeRowTexts episodeRowTexts(const AppLocalizations& l10n, const EpisodeRowInput& input);

}  // namespace oxlen
