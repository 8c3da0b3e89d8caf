#pragma once

// How channel and group labels are shown: decoration stripped from the ends, the quality tag.

#include <QString>

#include <optional>

namespace oxlen {

// The label without decoration (box drawing, shapes, stars, -=_*~#|•·:><, white space) at either
// end; a label that is all decoration comes back trimmed of white space only.
QString tvDisplayLabel(const QString& label);

// "4K", "UHD", "FHD", "HD" or "SD": the first found in the name as a whole word, any case.
std::optional<QString> desktopChannelQuality(const QString& name);

}  // namespace oxlen
