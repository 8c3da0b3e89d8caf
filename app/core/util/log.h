#pragma once

// One Qt logging category per area. Warnings are on and debug is off by default
// (QT_LOGGING_RULES="oxlen.*.debug=true" turns it on). Addresses reach a log only masked
// (maskSensitiveUrl or the area's own masking): no secret is ever logged.

#include <QLoggingCategory>
#include <QString>

#include <exception>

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

// MAC-like values (six hex pairs joined by ":" or "-", the colons also as "%3A") replaced by "***".
// Portals take a device's MAC as its credential, under any parameter name.
QString maskMacLikeValues(const QString& text);

// A free text made fit for a log line, where it may hold addresses of unknown shape: every URL
// keeps only its scheme, host and port ("/***" for whatever followed), values of secret-looking
// "name=value" pairs and MAC-like values become "***".
QString maskSecretsForLog(const QString& text);

// The exception's type, demangled ("unknown exception" for a non-std one), and its masked text.
QString describeExceptionForLog(const std::exception_ptr& error);

}  // namespace oxlen
