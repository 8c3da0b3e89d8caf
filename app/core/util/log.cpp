#include "core/util/log.h"

namespace oxlen {

Q_LOGGING_CATEGORY(logNet, "oxlen.net", QtInfoMsg)
Q_LOGGING_CATEGORY(logAsync, "oxlen.async", QtInfoMsg)
Q_LOGGING_CATEGORY(logM3u, "oxlen.m3u", QtInfoMsg)
Q_LOGGING_CATEGORY(logCatalog, "oxlen.catalog", QtInfoMsg)
Q_LOGGING_CATEGORY(logXtream, "oxlen.xtream", QtInfoMsg)
Q_LOGGING_CATEGORY(logGuide, "oxlen.guide", QtInfoMsg)
Q_LOGGING_CATEGORY(logStalker, "oxlen.stalker", QtInfoMsg)
Q_LOGGING_CATEGORY(logStorage, "oxlen.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(logLibrary, "oxlen.library", QtInfoMsg)
Q_LOGGING_CATEGORY(logApp, "oxlen.app", QtInfoMsg)
Q_LOGGING_CATEGORY(logPlayback, "oxlen.playback", QtInfoMsg)
Q_LOGGING_CATEGORY(logSubtitles, "oxlen.subtitles", QtInfoMsg)
Q_LOGGING_CATEGORY(logDownloads, "oxlen.downloads", QtInfoMsg)
Q_LOGGING_CATEGORY(logHost, "oxlen.host", QtInfoMsg)
Q_LOGGING_CATEGORY(logUi, "oxlen.ui", QtInfoMsg)

}  // namespace oxlen
