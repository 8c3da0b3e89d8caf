#pragma once

// One Qt logging category per area. Warnings are on and debug is off by default
// (QT_LOGGING_RULES="oxlen.*.debug=true" turns it on). Addresses reach a log only masked
// (maskSensitiveUrl or the area's own masking): no secret is ever logged.

#include <QLoggingCategory>

namespace oxlen {

Q_DECLARE_LOGGING_CATEGORY(logNet)
Q_DECLARE_LOGGING_CATEGORY(logAsync)
Q_DECLARE_LOGGING_CATEGORY(logM3u)
Q_DECLARE_LOGGING_CATEGORY(logCatalog)
Q_DECLARE_LOGGING_CATEGORY(logXtream)
Q_DECLARE_LOGGING_CATEGORY(logGuide)
Q_DECLARE_LOGGING_CATEGORY(logStalker)
Q_DECLARE_LOGGING_CATEGORY(logStorage)
Q_DECLARE_LOGGING_CATEGORY(logLibrary)
Q_DECLARE_LOGGING_CATEGORY(logApp)
Q_DECLARE_LOGGING_CATEGORY(logPlayback)
Q_DECLARE_LOGGING_CATEGORY(logSubtitles)
Q_DECLARE_LOGGING_CATEGORY(logDownloads)
Q_DECLARE_LOGGING_CATEGORY(logHost)
Q_DECLARE_LOGGING_CATEGORY(logUi)

}  // namespace oxlen
