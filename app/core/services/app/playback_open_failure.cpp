/*
 * Wraps a failed open in an exception that carries a short summary and hands it to the reporter
 * under one fixed event name; a throw on the way becomes a completed future, so callers need no
 * handling.
 */
#include "core/services/app/playback_open_failure.h"

#include "core/services/playback/playback_failure.h"
#include "core/util/async.h"

namespace oxlen {

// text_ reads detail_, not the moved-from parameter, so detail_ must stay declared before text_.
PlaybackOpenFailure::PlaybackOpenFailure(QString detail)
    : detail_(std::move(detail)), text_(("PlaybackOpenFailure(" + detail_ + ")").toUtf8()) {}

QFuture<void> reportPlaybackOpenFailed(CrashReporting* reporting, const std::exception_ptr& error,
                                       const QString& scheme, bool videoSurface) {
    if (!reporting) return doneFuture();
    try {
        const PlaybackOpenFailure failure(playbackOpenFailureDetail(error, scheme, videoSurface));
        return reporting->reportHandled(QStringLiteral("playback_open_failed"), std::make_exception_ptr(failure));
    } catch (...) {
        return doneFuture();
    }
}

}  // namespace oxlen
