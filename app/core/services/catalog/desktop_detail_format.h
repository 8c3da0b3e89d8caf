#pragma once

// What the desktop detail pages write the same way everywhere: a duration as minutes rounded up,
// and the size of a page's title by its length.

#include "l10n/app_localizations.h"

#include <QString>

namespace oxlen {

// Minutes rounded up and at least one: "<m> min" below an hour, else "<h> h <rest> min" with the
// rest written also when it is 0 (3,599 s is 60 minutes, so "1 h 0 min").
QString desktopDurationText(const AppLocalizations& l10n, qint64 seconds);

struct DesktopTitleStyle {
    int pixelSize = 0;
    int letterSpacing = 0;
    bool operator==(const DesktopTitleStyle&) const = default;
};

// By the length of the cleaned title in UTF-16 units: up to 16 44 px, up to 28 34 px, else 26 px.
DesktopTitleStyle desktopTitleStyle(const QString& cleanedTitle);

}  // namespace oxlen
